#pragma once
// The top-level windows an X11 window manager lists (EWMH _NET_CLIENT_LIST), with what names their
// application: the process, the desktop-file id the window announces (_GTK_APPLICATION_ID or
// _KDE_NET_WM_DESKTOP_FILE), WM_CLASS and the executable. Opens its own short connection to the
// display on each read.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace moxly {

struct X11Client {
    int32_t pid = 0;          // _NET_WM_PID; 0 when the window does not say
    QString desktopFileId;
    QString wmClass;          // the class part of WM_CLASS
    QString executable;       // file name of /proc/<pid>/exe (or comm)
    // A normal or dialog window that does not ask to be left out of the task list.
    bool regular = true;
};

class X11ClientList {
public:
    // None when no X11 display can be opened (no DISPLAY, a Wayland session) or the window
    // manager keeps no client list.
    static std::optional<QList<X11Client>> read();
    // The executable's file name of a process, or empty.
    static QString executable(int32_t pid);
};

} // namespace moxly
