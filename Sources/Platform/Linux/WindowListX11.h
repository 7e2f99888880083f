#pragma once
// The window list of an X11 session: the window manager's client list (EWMH
// _NET_CLIENT_LIST_STACKING) front to back, with each window's process, title and frame, and the
// capture of one window with XGetImage. X11 asks no permission for either: capture access is
// there whenever the X server is.
#include "Platform/WindowList.h"
#include <memory>

namespace moxly {

class X11Display;

class WindowListX11 final : public WindowList {
public:
    // Without an X server every answer is empty.
    explicit WindowListX11(std::unique_ptr<X11Display> display);
    ~WindowListX11() override;

    bool hasCaptureAccess() override;
    bool requestCaptureAccess() override;
    std::optional<QList<WindowInfo>> onScreenWindows() override;
    std::optional<QImage> captureWindow(uint32_t windowID, QSize pixelSize) override;

private:
    std::unique_ptr<X11Display> display_;
};

} // namespace moxly
