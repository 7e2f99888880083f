#pragma once
// The screens of the desktop, in AppKit's global coordinates (origin at the lower-left corner of the
// primary screen, y growing upwards). The primary screen comes first.
#include <QList>
#include <QRectF>
#include <optional>

namespace moxly {

struct ScreenInfo {
    QRectF frame;
    // The frame without the menu bar and docks.
    QRectF visibleFrame;
    bool operator==(const ScreenInfo&) const = default;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The screen list, primary first. Safe to call from any thread.
    virtual QList<ScreenInfo> screens() const = 0;
    // The screen that holds the window receiving keyboard events, or nothing when there is no
    // screen. Safe to call from any thread.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // Whether translucent windows are blended with what lies beneath them: on an X11 screen only
    // while a compositing manager runs (without one the X server shows their transparent pixels
    // black). Main thread.
    virtual bool blendsTranslucentWindows() const { return true; }
};

} // namespace moxly
