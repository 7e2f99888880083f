#pragma once
// One connection to the X server of the session (the DISPLAY of the environment), with the few
// property readers that the window list, the workspace and the event tap share. Every call locks
// the connection, so one connection may serve several threads; errors of a call are trapped and
// turn its answer into nothing instead of ending the process.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;

namespace moxly {

class X11Display {
public:
    // Nothing when there is no X server to talk to (no DISPLAY, a Wayland session without
    // Xwayland, or a refused connection).
    static std::unique_ptr<X11Display> open();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* raw() const { return display_; }
    unsigned long root() const { return root_; }
    unsigned long atom(const char* name);

    // Locks the connection for a sequence of calls; errors raised meanwhile are recorded, and
    // failed() tells whether one was.
    class Lock {
    public:
        explicit Lock(X11Display& display);
        ~Lock();
        // Flushes the requests and answers whether any of them failed since the lock was taken.
        bool failed();

    private:
        X11Display& display_;
        std::lock_guard<std::recursive_mutex> guard_;
    };

    // Properties of a window (the caller holds a Lock).
    std::vector<unsigned long> cardinals(unsigned long window, const char* property);
    std::vector<unsigned long> windows(unsigned long window, const char* property);
    std::vector<unsigned long> atoms(unsigned long window, const char* property);
    std::optional<QString> text(unsigned long window, const char* property);
    // WM_CLASS: instance and class names.
    std::optional<std::pair<QString, QString>> wmClass(unsigned long window);
    // The window's rectangle in root coordinates; nothing when it is gone.
    std::optional<QRect> frame(unsigned long window);
    bool isViewable(unsigned long window);
    // The window's children, bottom to top; its parent (0 for the root or when it is gone).
    std::vector<unsigned long> children(unsigned long window);
    unsigned long parent(unsigned long window);
    // The top-level windows of the screen that carry a client's properties: the window manager's
    // client list when one keeps it, else the mapped children of the root.
    std::vector<unsigned long> topLevelClients();
    // Whether a compositing manager runs on the default screen (it owns the screen's
    // _NET_WM_CM_S<n> selection).
    bool hasCompositingManager();

private:
    X11Display() = default;
    std::vector<unsigned long> list(unsigned long window, const char* property, unsigned long type);

    Display* display_ = nullptr;
    unsigned long root_ = 0;
    std::recursive_mutex mutex_;
};

} // namespace moxly
