#include "UI/Components/FieldPanel.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace moxly {

FieldPanel::FieldPanel(QWidget* content, int margin, QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(margin, margin, margin, margin);
    box->addWidget(content);
}

void FieldPanel::setRadius(qreal radius)
{
    radius_ = radius;
    update();
}

void FieldPanel::setEdge(Edge edge, qreal width)
{
    edge_ = std::move(edge);
    edgeWidth_ = width;
    update();
}

void FieldPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    Shapes::fillRoundedRect(p, r, radius_, Theme::textBackground());
    const QBrush edge = edge_ ? edge_(r) : QBrush(Theme::opacity(Theme::primary(), 0.1));
    Shapes::strokeRoundedRectInside(p, r, radius_, edge, edgeWidth_);
}

} // namespace moxly
