#pragma once
// Where a window's own coordinates begin on the screen, for toolkits that report positions only
// relative to their window (GTK 4 has no screen coordinates on X11).
//
// The window is the top-level X window of the process that shows the accessible window: of the
// process's mapped top-level windows, the one whose title is the accessible window's name, else
// the one whose size is the accessible window's, else the only one. Its origin on the screen is
// that of the X window, moved in by the frame the toolkit draws around its content inside the X
// window: the _GTK_FRAME_EXTENTS the window announces (the shadow of a client-side frame under a
// compositing manager), else, when the X window is a little larger than the accessible window on
// each side, half the difference (the resize border of a client-side frame without one).
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

namespace moxly {

class X11Display;

namespace WindowOriginX11 {

// The screen position of the origin of the window coordinates of the accessible window `title`
// of size `size` (in its own coordinates) shown by process `pid`; nothing when no window of the
// process can be found. Uses a connection of its own when `display` is null.
std::optional<QPoint> origin(int32_t pid, const QString& title, QSize size, X11Display* display = nullptr);

} // namespace WindowOriginX11

} // namespace moxly
