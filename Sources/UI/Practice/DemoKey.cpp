#include "UI/Practice/DemoKey.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QPainter>

namespace moxly {

namespace {

QColor mix(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto at = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(at(a.redF(), b.redF())), float(at(a.greenF(), b.greenF())),
                            float(at(a.blueF(), b.blueF())), float(at(a.alphaF(), b.alphaF())));
}

} // namespace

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
    Shapes::fillRoundedRect(painter, r, radius, mix(Theme::opacity(ink, 0.06), Theme::indigo(), p));
    Shapes::strokeRoundedRectInside(painter, r, radius, Theme::opacity(ink, 0.15), 1);
    painter.setFont(Typography::rounded(12, QFont::DemiBold));
    painter.setPen(mix(ink, Qt::white, p));
    painter.drawText(r, Qt::AlignCenter, label_);
}

} // namespace moxly
