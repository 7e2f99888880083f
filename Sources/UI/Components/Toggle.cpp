#include "UI/Components/Toggle.h"

#include "UI/Design/Motion.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"

#include <QPainter>
#include <QtMath>

namespace moxly {

Toggle::Toggle(QWidget* parent) : QAbstractButton(parent), tint_(Theme::indigo())
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    animator_ = new Animator(this, 0, [this](double v) {
        knob_ = v;
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this] { follow(); });
}

void Toggle::setTint(const QColor& tint)
{
    tint_ = tint;
    update();
}

void Toggle::setScale(qreal scale)
{
    scale_ = scale;
    updateGeometry();
    update();
}

QSize Toggle::sizeHint() const { return {qCeil(trackWidth * scale_), qCeil(trackHeight * scale_)}; }

void Toggle::checkStateSet() { follow(); }

void Toggle::nextCheckState()
{
    QAbstractButton::nextCheckState();
    follow();
}

void Toggle::follow()
{
    const double target = isChecked() ? 1 : 0;
    if (!isVisible()) {
        animator_->jumpTo(target); // nothing to watch yet
        return;
    }
    if (animator_->target() != target || (!animator_->isRunning() && knob_ != target))
        animator_->animateTo(target, Curve::springy(0.3, 0.8));
}

void Toggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn at 38 × 22 about the centre, scaled.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale_, scale_);
    const QRectF track(-trackWidth / 2, -trackHeight / 2, trackWidth, trackHeight);
    const QColor off = Theme::opacity(Theme::primary(), 0.16);
    const QColor on = tint_;
    const QColor fill = Theme::mix(off, on, knob_);
    if (!isEnabled())
        p.setOpacity(0.45);
    Shapes::fillCapsule(p, track, fill);
    const qreal d = 18, inset = 2;
    const QRectF knob(track.left() + inset + (track.width() - d - 2 * inset) * knob_, track.top() + inset, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::white(0, 0.18));
    p.drawEllipse(knob.translated(0, 0.75));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // Keyboard focus: a ring along the inside of the track (the widget has no room outside it).
        p.setOpacity(1);
        Shapes::strokeCapsuleInside(p, track, Theme::opacity(tint_.darker(150), 0.9), 1.5);
    }
}

} // namespace moxly
