#pragma once
// Every key's raw presses and releases, on a connection of their own.
//
// While a client holds the keyboard in a grab, the server hands the raw events of the grabbed
// device to that client only through the grab, and a core grab carries none: the tap's own
// connection misses the releases and presses made while one of its grabbed presses waits for its
// answer. This connection holds no grab, so it misses none; its events come in server order, but
// apart from the tap's own. A key press of the tap's grab is told from a repeat of the key by its
// time: a press and its raw event carry the same server time, a repeat has no raw event.
#include <functional>
#include <memory>

namespace moxly {

class X11Display;

class RawKeysX11 {
public:
    // Nothing when there is no X server, or it has no XInput 2.1 (which first gives raw events
    // to clients other than the grab's).
    static std::unique_ptr<RawKeysX11> open();
    ~RawKeysX11();
    RawKeysX11(const RawKeysX11&) = delete;
    RawKeysX11& operator=(const RawKeysX11&) = delete;

    // The connection's socket, readable when events may wait.
    int fd() const;

    using Handler = std::function<void(unsigned keycode, unsigned long time, bool pressed)>;
    // Hands on the events read so far, in order; with `sync`, after a round trip to the server,
    // so that every event the server sent before it is among them.
    void drain(const Handler& handler, bool sync = false);

private:
    RawKeysX11(std::unique_ptr<X11Display> display, int opcode);

    std::unique_ptr<X11Display> display_;
    int opcode_;
};

} // namespace moxly
