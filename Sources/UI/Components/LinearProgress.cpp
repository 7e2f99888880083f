#include "UI/Components/LinearProgress.h"

#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"

#include <QPainter>
#include <algorithm>

namespace moxly {

LinearProgress::LinearProgress(const QColor& tint, QWidget* parent) : QWidget(parent), tint_(tint)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(thickness);
}

void LinearProgress::setValue(double share)
{
    const double v = std::clamp(share, 0.0, 1.0);
    if (v == value_)
        return;
    value_ = v;
    update();
}

void LinearProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    Shapes::fillCapsule(p, track, Theme::opacity(Theme::primary(), 0.1));
    if (value_ > 0) {
        // At least a round dot, so the start of a download shows.
        const qreal w = std::max(track.height(), track.width() * value_);
        Shapes::fillCapsule(p, QRectF(track.left(), track.top(), w, track.height()), tint_);
    }
}

} // namespace moxly
