#pragma once
// The workspace of an X11 session: the frontmost application is the owner of the window manager's
// active window (_NET_ACTIVE_WINDOW, its process from _NET_WM_PID), and an activation is announced
// whenever the active window passes to another process.
//
// Without a window manager that keeps the active window (none names itself on the root window with
// _NET_SUPPORTING_WM_CHECK), the frontmost application is the owner of the window with the X input
// focus (of the top-level window under the pointer when the focus follows the pointer): the nearest
// window from the focus up to the root that names its process. Its changes are followed from the
// focus and crossing events of every top-level window.
//
// An application's identifier, where the design speaks of a bundle identifier, is named by
// ApplicationIdentity's one rule from what its windows announce: the desktop-file id
// (_GTK_APPLICATION_ID, else _KDE_NET_WM_DESKTOP_FILE), else the class name of WM_CLASS, else the
// executable's name. Its name is that of its desktop entry, else the WM_CLASS class name, else the
// executable's name. The running applications are those of the window manager's client list.
#include "Platform/Workspace.h"
#include <memory>

class QSocketNotifier;

namespace moxly {

class X11Display;

class WorkspaceX11 final : public Workspace {
public:
    // Must be created on the main thread. `display` answers the questions; `events`, a second
    // connection that asks nothing, carries the changes of the active window (an answer read on
    // the first could hide a change in its queue from the socket notifier).
    WorkspaceX11(std::unique_ptr<X11Display> display, std::unique_ptr<X11Display> events, QObject* parent = nullptr);
    ~WorkspaceX11() override;

    std::optional<RunningApplication> frontmostApplication() override;
    int32_t ownProcessId() override;
    QList<RunningApplication> runningApplications() override;

    // The application that owns a top-level window, by the rule above (pid 0 when the window names
    // no process); nothing when nothing names it.
    static std::optional<RunningApplication> applicationOf(X11Display& display, unsigned long window);
    // The executable's file name of a process (from /proc), empty when it cannot be read.
    static QString executableName(int32_t pid);

    // Whether a window manager that keeps the active window runs (its check window names itself).
    static bool managerKeepsActiveWindow(X11Display& display);
    // The window that holds the X input focus (under the pointer when the focus follows it), climbed
    // up to the nearest window that names its process; 0 when none does.
    static unsigned long focusedClient(X11Display& display);

private:
    void readEvents();
    // Asks for the focus and crossing events of a top-level window (the events connection).
    void watchTopLevel(unsigned long window);

    std::unique_ptr<X11Display> display_;
    std::unique_ptr<X11Display> events_;
    QSocketNotifier* notifier_ = nullptr;
    int32_t lastActivePid_ = 0;
};

} // namespace moxly
