// The running applications of an X11 workspace from a virtual X server: the windows a window
// manager would list, with the properties that name their applications, and the kinds of window
// that are not ordinary applications. Skipped when Xvfb is not installed.
#include "Platform/Linux/WorkspaceX11.h"
#include "Platform/Linux/X11Display.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

namespace moxly {
namespace {

// An Xvfb server on a display of its own, DISPLAY pointing at it while the object lives.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        previous_ = qgetenv("DISPLAY");
        previousWayland_ = qgetenv("WAYLAND_DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        for (int attempt = 0; attempt < 5 && !display_; ++attempt) {
            const QString name = QStringLiteral(":%1").arg(200 + (getpid() * 7 + attempt * 131) % 3000);
            server_.start(xvfb, {name, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), QStringLiteral("320x240x24")});
            if (!server_.waitForStarted(5000))
                continue;
            // The server accepts connections once it is ready, or exits when the display is taken.
            const QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired() && server_.state() == QProcess::Running) {
                display_ = XOpenDisplay(name.toLatin1().constData());
                if (display_)
                    break;
                QThread::msleep(20);
            }
            if (display_)
                qputenv("DISPLAY", name.toLatin1());
            else
                stop();
        }
    }
    ~VirtualDisplay()
    {
        if (display_)
            XCloseDisplay(display_);
        stop();
        if (previous_.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", previous_);
        if (!previousWayland_.isNull())
            qputenv("WAYLAND_DISPLAY", previousWayland_);
    }
    Display* display() const { return display_; }

private:
    void stop()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000))
                server_.kill();
            server_.waitForFinished(5000);
        }
    }
    QProcess server_;
    Display* display_ = nullptr;
    QByteArray previous_;
    QByteArray previousWayland_;
};

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

Window window(Display* d, const char* res, const char* cls, long pid)
{
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>(res), const_cast<char*>(cls)};
    XSetClassHint(d, w, &hint);
    if (pid > 0)
        XChangeProperty(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    return w;
}

void setAtoms(Display* d, Window w, const char* property, std::initializer_list<const char*> names)
{
    std::vector<long> atoms;
    for (const char* name : names)
        atoms.push_back(long(atom(d, name)));
    XChangeProperty(d, w, atom(d, property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

TEST(WorkspaceX11, RunningApplicationsAreTheListedWindowsNamedByOneRule)
{
    VirtualDisplay server;
    if (!server.display())
        GTEST_SKIP() << "no Xvfb";
    Display* d = server.display();
    const long self = long(getpid());
    const Window editor = window(d, "gnome-text-editor", "Gnome-text-editor", self);
    const QByteArray appId = "org.gnome.TextEditor";
    XChangeProperty(d, editor, atom(d, "_GTK_APPLICATION_ID"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(appId.constData()), int(appId.size()));
    const Window term = window(d, "xterm", "XTerm", 0);
    setAtoms(d, term, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NORMAL"});
    const Window panel = window(d, "panel", "Panel", 0);
    setAtoms(d, panel, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    const Window hidden = window(d, "helper", "Helper", 0);
    setAtoms(d, hidden, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"});
    window(d, "unlisted", "Unlisted", 0);
    const long listed[] = {long(editor), long(term), long(panel), long(hidden)};
    XChangeProperty(d, DefaultRootWindow(d), atom(d, "_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(listed), 4);
    const long active = long(term);
    XChangeProperty(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&active), 1);
    XSync(d, False);

    WorkspaceX11 workspace(X11Display::open(), X11Display::open());
    const QList<RunningApplication> running = workspace.runningApplications();
    ASSERT_EQ(running.size(), 4);
    const RunningApplication& first = running.at(0);
    EXPECT_EQ(first.pid, int32_t(self));
    // The desktop-file id first; else the class; the name is the class without a desktop entry.
    EXPECT_EQ(first.bundleID, QStringLiteral("org.gnome.TextEditor"));
    EXPECT_TRUE(first.regular);
    EXPECT_EQ(running.at(1).bundleID, QStringLiteral("XTerm"));
    EXPECT_EQ(running.at(1).localizedName, QStringLiteral("XTerm"));
    EXPECT_EQ(running.at(1).pid, 0);
    EXPECT_TRUE(running.at(1).regular);
    EXPECT_FALSE(running.at(2).regular);
    EXPECT_FALSE(running.at(3).regular);
    // The active window names no process: no frontmost application.
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
}

TEST(WorkspaceX11, NoConnectionWithoutADisplay)
{
    const QByteArray previous = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_FALSE(X11Display::open());
    if (!previous.isNull())
        qputenv("DISPLAY", previous);
}

} // namespace
} // namespace moxly
