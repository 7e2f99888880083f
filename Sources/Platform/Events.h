#pragma once
// Low-level input events of the user's session: an event tap that sees key presses and mouse
// clicks before the focused application does (and may swallow them), posting synthetic key events,
// and the secure-input state. Key codes are macOS virtual key codes; flags use the platform's bit
// positions, which the event tap and the shortcut recorder share.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace moxly {

namespace EventFlags {
constexpr uint64_t AlphaShift = 0x10000;  // Caps Lock
constexpr uint64_t Shift = 0x20000;
constexpr uint64_t Control = 0x40000;
constexpr uint64_t Option = 0x80000;
constexpr uint64_t Command = 0x100000;
constexpr uint64_t NumericPad = 0x200000;
constexpr uint64_t Help = 0x400000;
constexpr uint64_t Function = 0x800000;
} // namespace EventFlags

enum class EventType : uint32_t {
    Null = 0,
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    TapDisabledByTimeout = 0xFFFFFFFE,
    TapDisabledByUserInput = 0xFFFFFFFF,
};

// The mask bit of an event type (for the types below 64).
constexpr uint64_t eventMaskBit(EventType t) { return uint64_t(1) << uint32_t(t); }

struct InputEvent {
    EventType type = EventType::Null;
    uint16_t keyCode = 0;
    uint64_t flags = 0;
    // The key's Unicode string (for key events); a synthetic event may carry more than a real key.
    QString unicode;
    // The source user-data field, where the program marks its own synthetic events.
    int64_t sourceUserData = 0;
    // The key went on to the application before the callback could answer for it (the tap gave
    // up waiting): the callback may only take note of it, its answer changes nothing.
    bool reachedApplication = false;

    // A keyboard event with no flags, no string and no marker.
    static InputEvent keyboard(uint16_t keyCode, bool keyDown);
    // At most maxUnits UTF-16 units of the Unicode string, as a tap reads them into a fixed buffer.
    QString unicodePrefix(int maxUnits) const;
};

// A key with an exact set of Command, Option, Control and Shift flags.
struct KeyChord {
    uint16_t keyCode = 0;
    uint64_t flags = 0;
    bool operator==(const KeyChord&) const = default;
};

// An installed event tap. The desktop calls its callback on the main thread for every event
// whose type is in the mask, while the tap is enabled, and also with TapDisabledByTimeout or
// TapDisabledByUserInput when it disables the tap itself. Destroying the tap removes it.
class EventTap {
public:
    // Answers true to deliver the event, false to swallow it.
    using Callback = std::function<bool(EventType type, const InputEvent& event)>;
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // The keys the callback may swallow. A desktop that can only hold back keys it named in
    // advance (X11) delivers every other key as seen, whatever the callback answers for it;
    // others ignore the lists. `always` are held all the time; `whileShown` only while
    // setShownKeysHeld(true) says so (while the program shows something those keys act on).
    virtual void setSwallowableKeys(const QList<KeyChord>& always, const QList<KeyChord>& whileShown) {}
    // Holds the while-shown keys, in effect at the desktop when this returns (a press from then
    // on waits for the callback), or lets them go: a key that is down then stays held until it
    // is released, so that its repeats keep the answer of its press.
    virtual void setShownKeysHeld(bool held) {}
    // The keys of both lists that another program holds, so that this tap cannot, as found at
    // the last try: every key is tried when the lists are set, the while-shown ones again
    // whenever they are held, and the taken ones by retryTakenKeys().
    virtual QList<KeyChord> takenKeys() const { return {}; }
    virtual void retryTakenKeys() {}
    // Calls `done` on the main thread once every event the session made before this call has
    // reached the callback. A desktop whose callback runs as the event happens calls it at once.
    virtual void afterPendingEvents(std::function<void()> done) { done(); }
};

class Events {
public:
    virtual ~Events() = default;
    // An active tap at the head of the session's taps, listening to the types in mask; nothing
    // when it cannot be created (no Accessibility access).
    virtual std::unique_ptr<EventTap> createTap(uint64_t mask, EventTap::Callback callback) = 0;
    // Posts a synthetic key event at the level of the hardware events, where every tap and then
    // the focused application see it. The event's flags are exactly those given (the session's
    // held modifiers are not added). False when the event could not be created or posted.
    virtual bool postKeyEvent(const InputEvent& event) = 0;
    // Whether secure keyboard input is on anywhere in the system.
    virtual bool isSecureInputEnabled() = 0;
};

} // namespace moxly
