#include "UI/Practice/DemoKey.h"
#include "UI/Design/KeyLegend.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QPainter>

namespace moxly {

DemoKey::DemoKey(const QString& label, bool pressed, QWidget* parent)
    : QWidget(parent), label_(label), pressed_(pressed),
      press_(new Animator(this, pressed ? 1 : 0, [this](double) { update(); }))
{
    setFixedSize(sizeHint());
}

void DemoKey::setPressed(bool pressed)
{
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    press_->animateTo(pressed ? 1 : 0, Curve::springy(0.18, 0.6));
}

double DemoKey::pressProgress() const { return press_->value(); }

void DemoKey::paintEvent(QPaintEvent*)
{
    const double p = press_->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const qreal scale = 1 - (1 - pressedScale) * p;
    painter.translate(r.center());
    painter.scale(scale, scale);
    painter.translate(-r.center());

    const QColor ink = Theme::primary();
    Shapes::fillRoundedRect(painter, r, radius, Theme::mix(Theme::opacity(ink, 0.06), Theme::indigo(), p));
    Shapes::strokeRoundedRectInside(painter, r, radius, Theme::opacity(ink, 0.15), 1);
    KeyLegend::paint(painter, r, label_, Typography::rounded(12, QFont::DemiBold), Theme::mix(ink, QColor(Qt::white), p));
}

} // namespace moxly
