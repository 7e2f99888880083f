#pragma once
// Feeds the key presses and clicks of the program's own windows to the event tap's rules
// (KeyTap::handle) while no session tap runs, so that the completion controller hears typing in
// the practice window and may swallow the keys it uses (Tab accepting a word never reaches the
// text). A key press becomes a key-down with its virtual key code, flags and text, once, at the
// widget that has the keyboard focus; it is swallowed when handle() says so. A left or right
// mouse press becomes a mouse-down, once, at its window, and is never swallowed. While the
// session's tap runs it sees these events itself, and the bridge stands aside.
//
// One bridge per process, installed on the application by the first practice view. Main thread.
#include "Platform/Events.h"

#include <QObject>
#include <optional>

class QKeyEvent;

namespace moxly {

class KeyTap;

class AppKeyBridge final : public QObject {
    Q_OBJECT
public:
    // The bridge feeding the tap, installed when there is none yet (one feeding another tap is
    // replaced).
    static AppKeyBridge& install(KeyTap& tap);
    // Removes the installed bridge (tests).
    static void uninstall();
    static AppKeyBridge* installed();

    // Filters the application's events while it lives.
    explicit AppKeyBridge(KeyTap& tap, QObject* parent = nullptr);
    ~AppKeyBridge() override;

    KeyTap& tap() const { return tap_; }

    // The key-down the tap would see for a key press; nothing for a modifier alone or a key
    // without a virtual key code.
    static std::optional<InputEvent> keyDown(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyTap& tap_;
};

} // namespace moxly
