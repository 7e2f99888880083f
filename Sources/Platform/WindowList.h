#pragma once
// The on-screen windows of every application and the capture of one of them as an image.
// Listing and capturing block, so they run off the main thread.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

namespace moxly {

struct WindowInfo {
    uint32_t windowID = 0;
    int32_t ownerPid = 0;
    // 0 for ordinary application windows.
    int layer = 0;
    // Global coordinates with the origin at the upper-left corner of the primary screen.
    QRectF frame;
    QString title;
};

class WindowList {
public:
    virtual ~WindowList() = default;
    // Whether this process may capture other applications' windows (no prompt).
    virtual bool hasCaptureAccess() = 0;
    // Asks the system to show its permission prompt; answers the access it has now.
    virtual bool requestCaptureAccess() = 0;
    // The on-screen windows, desktop windows excluded, front to back; nothing when the listing
    // failed.
    virtual std::optional<QList<WindowInfo>> onScreenWindows() = 0;
    // One image of the window alone, scaled to pixelSize, without the cursor; nothing on failure.
    virtual std::optional<QImage> captureWindow(uint32_t windowID, QSize pixelSize) = 0;
};

} // namespace moxly
