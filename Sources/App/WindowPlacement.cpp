#include "App/WindowPlacement.h"

#include <algorithm>

namespace moxly {

WindowPlacement WindowPlacement::place(QSize wanted, QSize needed, const QRect& area, const QMargins& frame,
                                       int scrollBar)
{
    const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                     std::max(1, area.height() - frame.top() - frame.bottom()));
    WindowPlacement placement;
    placement.size = wanted.boundedTo(room);
    const bool tooWide = needed.width() > placement.size.width(), tooTall = needed.height() > placement.size.height();
    if (tooTall && !tooWide)
        placement.size.setWidth(std::min(room.width(), std::max(placement.size.width(), needed.width() + scrollBar)));
    if (tooWide && !tooTall)
        placement.size.setHeight(std::min(room.height(), std::max(placement.size.height(), needed.height() + scrollBar)));
    placement.scrolls = tooWide || tooTall;
    const QSize outer = placement.size.grownBy(frame);
    placement.position = QPoint(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                                area.top() + std::max(0, (area.height() - outer.height()) / 2));
    return placement;
}

QMargins WindowPlacement::expectedFrame() { return QMargins(4, 40, 4, 4); }

} // namespace moxly
