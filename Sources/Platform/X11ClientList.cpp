#include "Platform/X11ClientList.h"

#include <QFile>
#include <QFileInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace moxly {

namespace {

// One window property as raw items (format 8, 32 as long); empty when absent.
template <typename T>
std::vector<T> property(Display* display, Window window, Atom name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<T> out;
    if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (actualType != None && count > 0) {
            const auto* items = reinterpret_cast<const T*>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    return out;
}

QString stringProperty(Display* display, Window window, Atom name, Atom utf8)
{
    (void)utf8;
    const auto bytes = property<char>(display, window, name, AnyPropertyType);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QString X11ClientList::executable(int32_t pid)
{
    if (pid <= 0)
        return {};
    const QString proc = QStringLiteral("/proc/") + QString::number(pid);
    const QString target = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    QFile comm(proc + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromUtf8(comm.readAll()).trimmed();
    return {};
}

std::optional<QList<X11Client>> X11ClientList::read()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const Window root = DefaultRootWindow(display);
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    const Atom utf8 = atom("UTF8_STRING");
    const Atom typeAtom = atom("_NET_WM_WINDOW_TYPE");
    const Atom normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const Atom dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const Atom stateAtom = atom("_NET_WM_STATE");
    const Atom skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");

    std::optional<QList<X11Client>> clients;
    const auto windows = property<unsigned long>(display, root, atom("_NET_CLIENT_LIST"), XA_WINDOW);
    if (!windows.empty() || property<unsigned long>(display, root, atom("_NET_SUPPORTED"), XA_ATOM).size() > 0)
        clients.emplace();
    for (const unsigned long window : windows) {
        X11Client client;
        const auto pid = property<unsigned long>(display, window, atom("_NET_WM_PID"), XA_CARDINAL);
        client.pid = pid.empty() ? 0 : int32_t(pid.front());
        client.desktopFileId = stringProperty(display, window, atom("_GTK_APPLICATION_ID"), utf8);
        if (client.desktopFileId.isEmpty())
            client.desktopFileId = stringProperty(display, window, atom("_KDE_NET_WM_DESKTOP_FILE"), utf8);
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            client.wmClass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        client.executable = executable(client.pid);
        const auto types = property<unsigned long>(display, window, typeAtom, XA_ATOM);
        const bool ordinaryType = types.empty() || types.front() == normal || types.front() == dialog;
        bool skipped = false;
        for (const unsigned long state : property<unsigned long>(display, window, stateAtom, XA_ATOM))
            skipped = skipped || state == skipTaskbar;
        client.regular = ordinaryType && !skipped;
        clients->append(client);
    }
    XCloseDisplay(display);
    return clients;
}

} // namespace moxly
