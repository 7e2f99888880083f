#pragma once
// Where a window opens and how large: inside the screen's available area (the desktop's panels
// left free) with its title bar on screen. A content larger than the room scrolls.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace moxly {

struct WindowPlacement {
    QSize size;         // the window's inner size, frame not counted
    QPoint position;    // the top-left corner of the frame (title bar included)
    bool scrolls = false;

    bool operator==(const WindowPlacement&) const = default;

    // A window that would be `wanted` large and whose content cannot be smaller than `needed`,
    // centred in `area` with a frame of `frame` around it. It is made smaller where the area is
    // too small; a corner that would leave the area stays at its top-left. A content that scrolls
    // one way gets the room of the scroll bar (`scrollBar` wide) the other way, where there is some.
    static WindowPlacement place(QSize wanted, QSize needed, const QRect& area, const QMargins& frame,
                                 int scrollBar = 0);
    // The frame assumed for a window that has none yet: the window manager adds it when the
    // window first shows, a title bar above and thin borders.
    static QMargins expectedFrame();
};

} // namespace moxly
