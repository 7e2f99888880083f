#pragma once
// The one thread that talks to the accessibility bus. libatspi keeps per-process caches of the
// applications and their objects that it updates while it dispatches the bus's messages, and it
// is not safe to use from several threads at once; so every call into it runs on this thread,
// which dispatches the bus on a GLib main context of its own. Other threads hand it work with
// call(), which blocks until the work has run (at once when called on this thread).
#include <functional>

namespace moxly {

class AtspiLoop {
public:
    // The loop of the process, started on first use and never stopped.
    static AtspiLoop& shared();

    // Runs `work` on the loop's thread and waits for it.
    void call(const std::function<void()>& work);
    // Runs `work` on the loop's thread later; returns at once.
    void post(std::function<void()> work);
    bool isLoopThread() const;

private:
    AtspiLoop();
    struct State;
    State* state_;
};

} // namespace moxly
