#include "UI/Onboarding/StepDots.h"

#include "UI/Design/Motion.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace moxly {

StepDots::StepDots(int count, QWidget* parent) : QWidget(parent), count_(count)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    glide_ = new Animator(this, 0, [this](double) { update(); });
}

void StepDots::setCurrent(int index)
{
    if (index == current_)
        return;
    current_ = index;
    if (isVisible())
        glide_->animateTo(index, Curve::springy(0.5, 0.85));
    else
        glide_->jumpTo(index);
}

double StepDots::position() const { return glide_->value(); }

std::vector<QRectF> StepDots::layout(int count, double position)
{
    std::vector<QRectF> rects;
    qreal x = 0;
    for (int i = 0; i < count; ++i) {
        const qreal nearness = std::clamp(1 - std::abs(position - i), 0.0, 1.0);
        const qreal w = dot + (wide - dot) * nearness;
        rects.emplace_back(x, 0, w, dot);
        x += w + gap;
    }
    return rects;
}

QSize StepDots::sizeHint() const
{
    return QSizeF(count_ * dot + (wide - dot) + (count_ - 1) * gap, dot).toSize();
}

void StepDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double at = position();
    const std::vector<QRectF> rects = layout(count_, at);
    const QColor rest = Theme::opacity(Theme::primary(), 0.15);
    for (int i = 0; i < count_; ++i) {
        const QRectF& r = rects[size_t(i)];
        const qreal nearness = std::clamp(1 - std::abs(at - i), 0.0, 1.0);
        if (nearness < 1)
            Shapes::fillCapsule(p, r, rest);
        if (nearness > 0) {
            p.save();
            p.setOpacity(nearness);
            Shapes::fillCapsule(p, r, Shapes::brandGradient(r));
            p.restore();
        }
    }
}

} // namespace moxly
