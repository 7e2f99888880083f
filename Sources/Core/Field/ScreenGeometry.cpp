#include "Core/Field/ScreenGeometry.h"
#include <cmath>

namespace moxly {

std::optional<QRectF> ScreenGeometry::toCocoa(const QRectF& rect, const Screens& screens)
{
    const QList<ScreenInfo> list = screens.screens();
    if (list.isEmpty())
        return std::nullopt;
    const double h = list.first().frame.normalized().height();
    const QRectF r = rect.normalized();
    return QRectF(r.left(), h - r.bottom(), r.width(), r.height());
}

std::optional<ScreenInfo> ScreenGeometry::screen(const QPointF& point, const Screens& screens)
{
    for (const ScreenInfo& s : screens.screens()) {
        const QRectF grown = s.frame.normalized().adjusted(-1, -1, 1, 1);
        if (point.x() >= grown.left() && point.x() <= grown.right() && point.y() >= grown.top()
            && point.y() <= grown.bottom())
            return s;
    }
    return screens.mainScreen();
}

bool isPlausibleCaret(const QRectF& rect)
{
    const double height = std::abs(rect.height());
    return height >= 4 && height < 400 && std::isfinite(rect.x()) && std::isfinite(rect.y())
        && !(rect.x() == 0 && rect.y() == 0);
}

} // namespace moxly
