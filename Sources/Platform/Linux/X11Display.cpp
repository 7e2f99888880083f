#include "Platform/Linux/X11Display.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace moxly {

namespace {

// The error of the last failed request on this thread; an X error never ends the process.
thread_local bool errorSeen = false;

int trapError(Display*, XErrorEvent*)
{
    errorSeen = true;
    return 0;
}

std::once_flag initOnce;

} // namespace

std::unique_ptr<X11Display> X11Display::open()
{
    std::call_once(initOnce, [] {
        XInitThreads();
        XSetErrorHandler(trapError);
    });
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return nullptr;
    Display* display = XOpenDisplay(name.constData());
    if (!display)
        return nullptr;
    std::unique_ptr<X11Display> result(new X11Display());
    result->display_ = display;
    result->root_ = DefaultRootWindow(display);
    return result;
}

X11Display::~X11Display()
{
    if (display_)
        XCloseDisplay(display_);
}

unsigned long X11Display::atom(const char* name)
{
    // Xlib locks the connection itself for a single request.
    return XInternAtom(display_, name, False);
}

X11Display::Lock::Lock(X11Display& display) : display_(display), guard_(display.mutex_)
{
    XSync(display_.display_, False);
    errorSeen = false;
}

X11Display::Lock::~Lock() = default;

bool X11Display::Lock::failed()
{
    XSync(display_.display_, False);
    return errorSeen;
}

std::vector<unsigned long> X11Display::list(unsigned long window, const char* property, unsigned long type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> result;
    if (XGetWindowProperty(display_, window, atom(property), 0, 1 << 16, False, type, &actualType, &format, &count,
                           &after, &data) == Success
        && data && format == 32) {
        // Format 32 arrives as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        result.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return result;
}

std::vector<unsigned long> X11Display::cardinals(unsigned long window, const char* property)
{
    return list(window, property, XA_CARDINAL);
}

std::vector<unsigned long> X11Display::windows(unsigned long window, const char* property)
{
    return list(window, property, XA_WINDOW);
}

std::vector<unsigned long> X11Display::atoms(unsigned long window, const char* property)
{
    return list(window, property, XA_ATOM);
}

std::optional<QString> X11Display::text(unsigned long window, const char* property)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<QString> result;
    if (XGetWindowProperty(display_, window, atom(property), 0, 1 << 16, False, AnyPropertyType, &actualType, &format,
                           &count, &after, &data) == Success
        && data && format == 8) {
        const QByteArray bytes(reinterpret_cast<const char*>(data), int(count));
        result = actualType == XA_STRING ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    }
    if (data)
        XFree(data);
    return result;
}

std::optional<std::pair<QString, QString>> X11Display::wmClass(unsigned long window)
{
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint))
        return std::nullopt;
    std::pair<QString, QString> names{QString::fromLocal8Bit(hint.res_name ? hint.res_name : ""),
                                      QString::fromLocal8Bit(hint.res_class ? hint.res_class : "")};
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return names;
}

std::optional<QRect> X11Display::frame(unsigned long window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child))
        return std::nullopt;
    return QRect(x, y, attributes.width, attributes.height);
}

bool X11Display::isViewable(unsigned long window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

std::vector<unsigned long> X11Display::children(unsigned long window)
{
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> result;
    if (XQueryTree(display_, window, &root, &parent, &list, &count) && list)
        result.assign(list, list + count);
    if (list)
        XFree(list);
    return result;
}

unsigned long X11Display::parent(unsigned long window)
{
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &list, &count))
        return 0;
    if (list)
        XFree(list);
    return window == root ? 0 : parent;
}

std::vector<unsigned long> X11Display::topLevelClients()
{
    std::vector<unsigned long> clients = windows(root_, "_NET_CLIENT_LIST");
    if (!clients.empty())
        return clients;
    for (const unsigned long window : children(root_)) {
        if (isViewable(window))
            clients.push_back(window);
    }
    return clients;
}

bool X11Display::hasCompositingManager()
{
    Lock lock(*this);
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display_));
    return XGetSelectionOwner(display_, atom(selection.constData())) != None;
}

} // namespace moxly
