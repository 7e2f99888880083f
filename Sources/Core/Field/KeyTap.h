#pragma once
// The session's event tap: sees every key press and every left and right click before the
// application that receives them, so that the completion controller can react to typing and
// swallow the keys it uses. The program's own synthetic keys (marked by the text inserter) and
// every key press while a shortcut is being recorded pass untouched and reach no handler.
//
// Threads: the tap's callback, handle() and the handlers run on the main thread; the handlers
// must answer at once, from what they know, since every key press of the session waits for them:
// slow work (reading a field) comes after the answer.
#include "Platform/Events.h"
#include "Support/Scheduler.h"
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace moxly {

class KeyTap {
public:
    enum class Decision { pass, consume };
    using KeyDownHandler = std::function<Decision(uint16_t keyCode, uint64_t flags, const QString& chars)>;

    // One tap for left and right mouse downs and key downs (1034).
    static constexpr uint64_t eventMask = eventMaskBit(EventType::LeftMouseDown)
        | eventMaskBit(EventType::RightMouseDown) | eventMaskBit(EventType::KeyDown);
    // At most this many UTF-16 units of a key's string reach onKeyDown.
    static constexpr int maxCharacters = 8;

    // The tap of the running system, on Desktop::shared(); first use on the main thread.
    static KeyTap& shared();

    // Nothing is tapped until start(). Without a scheduler, taken keys are tried again only when
    // the keys change or an overlay shows.
    explicit KeyTap(Events& events, Scheduler* scheduler = nullptr);
    ~KeyTap();
    KeyTap(const KeyTap&) = delete;
    KeyTap& operator=(const KeyTap&) = delete;

    // Called with the key code, the event flags and up to maxCharacters units of the key's string.
    KeyDownHandler onKeyDown;
    // Called instead of onKeyDown for a key that went on to the application before this program
    // could answer for it (a main thread too busy for the tap's wait, or a swallowable key that
    // nothing held), and after onKeyDown for a key whose answer came too late: the key is the
    // application's, the handler only takes note of it.
    std::function<void(uint16_t keyCode, uint64_t flags, const QString& chars)> onKeyObserved;
    std::function<void()> onMouseDown;
    // While the shortcut recorder listens, key downs reach no handler. Setting it takes effect
    // at once.
    bool isRecordingShortcut() const { return recordingShortcut_; }
    void setRecordingShortcut(bool recording);
    // Ends the recording once every key the session pressed until now has come through the tap
    // (the tap may hear of the press that ended it after the recorder did: it reaches no handler
    // either), then calls `ended` on the main thread. Starting to record again meanwhile keeps
    // the flag set. Nothing is called once the tap is gone.
    void endRecordingShortcut(std::function<void()> ended);

    // Called when the keys another program holds change (those onKeyDown never sees).
    std::function<void(const QList<KeyChord>& taken)> onTakenKeysChanged;

    // Creates the tap when there is none yet. True when the tap exists; false, keeping nothing,
    // when it cannot be created (no Accessibility access): call again later.
    bool start();
    // Removes the tap: its thread ends and every key it held is let go. The program calls it
    // before it exits, while everything the tap's thread reads still exists. start() makes a
    // new one.
    void stop();
    // The keys onKeyDown may swallow: `always` at any time (the anytime shortcuts), `whileShown`
    // only while setOverlayShown(true) (the accept keys and Escape). On desktops that must hold
    // such keys in advance, every other key passes whatever onKeyDown answers, and a key not held
    // reaches the application without waiting for this program. Kept across start().
    void setSwallowableKeys(const QList<KeyChord>& always, const QList<KeyChord>& whileShown);
    // Holds the while-shown keys from before an overlay shows until it hides. Once this returns
    // with true, a press waits for onKeyDown; one pressed in the same instant went on to the
    // application, as a key pressed before the overlay showed. A key down when the keys are let
    // go stays held until it is released (its repeats keep its press's answer).
    void setOverlayShown(bool shown);
    bool isOverlayShown() const { return overlayShown_; }

    // The swallowable keys another program holds, as found at the last try; each newly taken one
    // is written to the debug log. While there are any, they are tried again every
    // retryTakenMs (with a scheduler), and whenever the keys change or an overlay shows.
    QList<KeyChord> takenKeys() const { return taken_; }
    static constexpr int64_t retryTakenMs = 15000;

    // Whether the session's tap exists (start() succeeded): it then sees the keys of the program's
    // own windows too.
    bool isRunning() const { return tap_ != nullptr; }

    // What the tap does with one event: true to deliver it, false to swallow it. Public so that
    // the program's own windows can feed their key presses through the same rules.
    bool handle(EventType type, const InputEvent& event);

private:
    // Reads what the tap found taken: logs and reports a change, and schedules the next try.
    void takeTakenKeys();

    Events& events_;
    Scheduler* scheduler_;
    std::unique_ptr<EventTap> tap_;
    QList<KeyChord> always_, whileShown_;
    bool overlayShown_ = false;
    QList<KeyChord> taken_;
    TaskHandle retry_;
    bool recordingShortcut_ = false;
    // Counts the changes of the recording flag, so that an end still waiting for the tap leaves
    // a recording begun since alone.
    uint64_t recordingChanges_ = 0;
};

} // namespace moxly
