#include "Platform/Linux/WorkspaceX11.h"
#include "Platform/ApplicationEntries.h"
#include "Platform/ApplicationIdentity.h"
#include "Platform/Linux/X11Display.h"
#include <QHash>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <X11/Xlib.h>

namespace moxly {

WorkspaceX11::WorkspaceX11(std::unique_ptr<X11Display> display, std::unique_ptr<X11Display> events, QObject* parent)
    : Workspace(parent), display_(std::move(display)), events_(std::move(events))
{
    {
        X11Display::Lock lock(*events_);
        XSelectInput(events_->raw(), events_->root(), PropertyChangeMask | SubstructureNotifyMask | FocusChangeMask);
        for (const unsigned long window : events_->children(events_->root()))
            watchTopLevel(window);
        XFlush(events_->raw());
    }
    if (auto app = frontmostApplication())
        lastActivePid_ = app->pid;
    notifier_ = new QSocketNotifier(ConnectionNumber(events_->raw()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

WorkspaceX11::~WorkspaceX11() = default;

int32_t WorkspaceX11::ownProcessId() { return int32_t(QCoreApplication::applicationPid()); }

QString WorkspaceX11::executableName(int32_t pid)
{
    const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return {};
}

std::optional<RunningApplication> WorkspaceX11::applicationOf(X11Display& x, unsigned long window)
{
    const auto pids = x.cardinals(window, "_NET_WM_PID");
    RunningApplication app;
    app.pid = pids.empty() ? 0 : int32_t(pids.front());
    auto desktopId = x.text(window, "_GTK_APPLICATION_ID");
    if (!desktopId || desktopId->isEmpty())
        desktopId = x.text(window, "_KDE_NET_WM_DESKTOP_FILE");
    const auto wmClass = x.wmClass(window);
    const QString className = wmClass ? wmClass->second : QString();
    const QString executable = app.pid > 0 ? executableName(app.pid) : QString();
    // The folder of the executable stands for the bundle (what the application ships beside its
    // program tells, for one, whether it is built on Electron).
    if (app.pid > 0) {
        const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(app.pid)).symLinkTarget();
        if (!target.isEmpty())
            app.bundlePath = QFileInfo(target).absolutePath();
    }
    const QString id = ApplicationIdentity::id(desktopId.value_or(QString()), className, executable);
    if (id.isEmpty())
        return std::nullopt;
    app.bundleID = id;
    const auto entry = ApplicationEntries::find(id);
    const QString name = entry ? entry->name : !className.isEmpty() ? className : executable;
    if (!name.isEmpty())
        app.localizedName = name;
    // An ordinary window that does not ask to be left out of the task list.
    const auto types = x.atoms(window, "_NET_WM_WINDOW_TYPE");
    const bool ordinary = types.empty() || types.front() == x.atom("_NET_WM_WINDOW_TYPE_NORMAL")
        || types.front() == x.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    bool skipped = false;
    for (const unsigned long state : x.atoms(window, "_NET_WM_STATE"))
        skipped = skipped || state == x.atom("_NET_WM_STATE_SKIP_TASKBAR");
    app.regular = ordinary && !skipped;
    return app;
}

QList<RunningApplication> WorkspaceX11::runningApplications()
{
    X11Display::Lock lock(*display_);
    QList<RunningApplication> running;
    QHash<QString, qsizetype> seen;
    for (const unsigned long window : display_->windows(display_->root(), "_NET_CLIENT_LIST")) {
        const auto app = applicationOf(*display_, window);
        if (!app)
            continue;
        // One entry per application: regular when any of its windows is.
        if (const auto known = seen.constFind(*app->bundleID); known != seen.cend()) {
            running[*known].regular = running[*known].regular || app->regular;
            continue;
        }
        seen.insert(*app->bundleID, running.size());
        running << *app;
    }
    return running;
}

void WorkspaceX11::watchTopLevel(unsigned long window)
{
    // Selected on a connection that only listens; a window gone meanwhile costs a trapped error.
    XSelectInput(events_->raw(), window, FocusChangeMask | EnterWindowMask);
}

bool WorkspaceX11::managerKeepsActiveWindow(X11Display& x)
{
    const auto check = x.windows(x.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty() || check.front() == 0)
        return false;
    // A manager that has gone leaves its property behind, naming a window that no longer names itself.
    const auto self = x.windows(check.front(), "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self.front() == check.front();
}

unsigned long WorkspaceX11::focusedClient(X11Display& x)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.raw(), &focus, &revert);
    if (focus == None)
        return 0;
    if (focus == PointerRoot || focus == x.root()) {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(x.raw(), x.root(), &root, &child, &rx, &ry, &wx, &wy, &mask) || child == None)
            return 0;
        focus = child;
    }
    for (unsigned long window = focus; window != 0 && window != x.root(); window = x.parent(window)) {
        if (!x.cardinals(window, "_NET_WM_PID").empty())
            return window;
    }
    return 0;
}

std::optional<RunningApplication> WorkspaceX11::frontmostApplication()
{
    X11Display::Lock lock(*display_);
    unsigned long window = 0;
    if (managerKeepsActiveWindow(*display_)) {
        const auto active = display_->windows(display_->root(), "_NET_ACTIVE_WINDOW");
        window = active.empty() ? 0 : active.front();
    } else {
        window = focusedClient(*display_);
    }
    if (window == 0)
        return std::nullopt;
    // Without its process the application cannot be reached on the accessibility bus.
    auto app = applicationOf(*display_, window);
    if (!app || app->pid <= 0)
        return std::nullopt;
    return app;
}

void WorkspaceX11::readEvents()
{
    bool activeChanged = false;
    {
        X11Display::Lock lock(*events_);
        const unsigned long activeAtom = events_->atom("_NET_ACTIVE_WINDOW");
        const unsigned long checkAtom = events_->atom("_NET_SUPPORTING_WM_CHECK");
        while (XPending(events_->raw())) {
            XEvent event;
            XNextEvent(events_->raw(), &event);
            switch (event.type) {
            case PropertyNotify:
                // A window manager that starts or ends changes where the front is read from.
                if (event.xproperty.atom == activeAtom || event.xproperty.atom == checkAtom)
                    activeChanged = true;
                break;
            case CreateNotify:
                if (event.xcreatewindow.parent == events_->root())
                    watchTopLevel(event.xcreatewindow.window);
                break;
            case ReparentNotify:
                if (event.xreparent.parent == events_->root())
                    watchTopLevel(event.xreparent.window);
                break;
            case FocusIn:
            case FocusOut:
            case EnterNotify:
            case MapNotify:
            case DestroyNotify:
                activeChanged = true;
                break;
            default:
                break;
            }
        }
    }
    if (!activeChanged)
        return;
    // While focus passes from one window to the next the window manager may name no active window
    // for a moment: that activates nothing. A window that names no process (the desktop, a
    // window manager's own) does not either.
    const auto app = frontmostApplication();
    if (!app || app->pid == lastActivePid_)
        return;
    lastActivePid_ = app->pid;
    emit applicationActivated(app);
}

} // namespace moxly
