#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/X11Display.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace moxly {

namespace {

// Window types that are not application windows: they sit on another layer.
bool isOrdinary(X11Display& x, unsigned long window)
{
    const auto types = x.atoms(window, "_NET_WM_WINDOW_TYPE");
    if (types.empty())
        return true;
    const unsigned long type = types.front();
    return type == x.atom("_NET_WM_WINDOW_TYPE_NORMAL") || type == x.atom("_NET_WM_WINDOW_TYPE_DIALOG")
        || type == x.atom("_NET_WM_WINDOW_TYPE_UTILITY");
}

bool isDesktop(X11Display& x, unsigned long window)
{
    const auto types = x.atoms(window, "_NET_WM_WINDOW_TYPE");
    return !types.empty() && types.front() == x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
}

} // namespace

WindowListX11::WindowListX11(std::unique_ptr<X11Display> display) : display_(std::move(display)) {}
WindowListX11::~WindowListX11() = default;

bool WindowListX11::hasCaptureAccess() { return bool(display_); }
bool WindowListX11::requestCaptureAccess() { return bool(display_); }

std::optional<QList<WindowInfo>> WindowListX11::onScreenWindows()
{
    if (!display_)
        return std::nullopt;
    X11Display& x = *display_;
    X11Display::Lock lock(x);
    // Bottom to top, as the window manager stacks them.
    std::vector<unsigned long> stacking = x.windows(x.root(), "_NET_CLIENT_LIST_STACKING");
    if (stacking.empty())
        stacking = x.windows(x.root(), "_NET_CLIENT_LIST");
    QList<WindowInfo> result;
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const unsigned long window = *it;
        if (!x.isViewable(window) || isDesktop(x, window))
            continue;
        const auto frame = x.frame(window);
        if (!frame)
            continue;
        WindowInfo info;
        info.windowID = uint32_t(window);
        const auto pid = x.cardinals(window, "_NET_WM_PID");
        info.ownerPid = pid.empty() ? 0 : int32_t(pid.front());
        info.layer = isOrdinary(x, window) ? 0 : 1;
        info.frame = QRectF(*frame);
        info.title = x.text(window, "_NET_WM_NAME").value_or(x.text(window, "WM_NAME").value_or(QString()));
        result.append(info);
    }
    if (lock.failed() && result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QImage> WindowListX11::captureWindow(uint32_t windowID, QSize pixelSize)
{
    if (!display_ || pixelSize.isEmpty())
        return std::nullopt;
    X11Display& x = *display_;
    X11Display::Lock lock(x);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.raw(), windowID, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    // Only the part on the screen can be read back from a window that is not redirected.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(x.raw(), windowID, x.root(), 0, 0, &rootX, &rootY, &child);
    const QRect onScreen = QRect(rootX, rootY, attributes.width, attributes.height)
                               .intersected(QRect(0, 0, WidthOfScreen(attributes.screen), HeightOfScreen(attributes.screen)));
    if (onScreen.isEmpty())
        return std::nullopt;
    XImage* image = XGetImage(x.raw(), windowID, onScreen.x() - rootX, onScreen.y() - rootY, unsigned(onScreen.width()),
                              unsigned(onScreen.height()), AllPlanes, ZPixmap);
    if (!image || lock.failed() || !image->red_mask || !image->green_mask || !image->blue_mask) {
        if (image)
            XDestroyImage(image);
        return std::nullopt;
    }
    QImage result(onScreen.width(), onScreen.height(), QImage::Format_RGB32);
    for (int row = 0; row < onScreen.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(row));
        for (int column = 0; column < onScreen.width(); ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            line[column] = qRgb(int((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask)),
                                int((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask)),
                                int((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
        }
    }
    XDestroyImage(image);
    return result.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace moxly
