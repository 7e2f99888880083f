#include "UI/Onboarding/FieldFrame.h"

#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace moxly {

namespace {
constexpr qreal frameRadius = 12;
} // namespace

FieldFrame::FieldFrame(QWidget* field, int inset, int height, QWidget* parent) : QWidget(parent), field_(field)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(inset, inset, inset, inset);
    box->addWidget(field);
    setFixedHeight(height);
    stroke_ = [](const QRectF&) { return QBrush(Theme::opacity(Theme::primary(), 0.12)); };
}

void FieldFrame::setStroke(Stroke stroke, qreal width)
{
    stroke_ = std::move(stroke);
    width_ = width;
    update();
}

void FieldFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    Shapes::fillRoundedRect(p, r, frameRadius, Theme::textBackground());
    Shapes::strokeRoundedRectInside(p, r, frameRadius, stroke_(r), width_);
}

} // namespace moxly
