#pragma once
// Input events of an X11 session.
//
// The tap sees every key press and every mouse button press through XInput2 raw events on the
// root window, whatever window has focus; key codes and flags become the layer's virtual key codes
// (through the keyboard layout's one table of physical keys) and its flags. X11 lets a program hold
// back only keys it names in advance: the swallowable keys are held with synchronous passive grabs
// on the root window, and each grabbed press is either replayed to the focused client or
// swallowed, as the callback answers. The callback runs on the main thread; a thread of the tap's
// own waits for its answer at most replayAfterMs and otherwise replays the key, so that a stuck
// main thread never loses or holds a key. A key so replayed is the application's alone: when the
// main thread comes to it, the callback gets it marked as having reached the application, and its
// answer changes nothing. A callback that had begun when the time ran out is not waited for: what
// it posts from then on is dropped, and once it returns it gets the key again, so marked. The keys
// held while something is shown are grabbed only then: otherwise their presses reach the focused
// client untouched (a grabbed press makes the client see its focus leave and come back). A grab
// another client holds already fails with BadAccess: that key is reported taken and stays unheld.
// A press of a swallowable key that no grab of this tap held (pressed before the grab took effect,
// or held by another client) reaches the callback marked as having reached the application.
//
// A grab that a press sets off keeps the whole keyboard until the key is released: whatever is
// typed meanwhile, the program's own typing too, would reach the tap instead of the focused
// application. So a swallowed press, and each swallowed repeat, gives the keyboard back at once,
// and what the program posts while a press waits for its answer is held back until the keyboard
// is the application's again, then posted in order. The application sees the key's release only.
//
// A key held past the auto-repeat delay repeats its presses (raw events do not repeat, so the tap
// knows them; RawKeysX11 sees them also while a grabbed press holds the keyboard): a repeat gets
// its first press's answer without asking again. A swallowed key so acts once however long it is
// held, and no repeat of it reaches the application; a key that was let through repeats in the
// application as usual.
//
// Posting goes through KeyPosterX11 (XTest): the tap tells it which keys its grabs hold, so that
// the program's own typing never meets its own grabs. The tap knows the program's own events by
// their XTest source device (counting the presses it posted) and hands them on marked with the
// marker of the last posted event.
#include "Platform/Events.h"
#include "Support/Waits.h"
#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace moxly {

class KeyPosterX11;

class EventsX11 final : public Events {
public:
    // How long a grabbed key waits for the main thread's answer before it is replayed, whether
    // or not the main thread has begun to answer (the whole keyboard waits meanwhile).
    static constexpr int replayAfterMs = Waits::tapReplayAfterMs;

    // `trusted`: whether the process may tap at all; `secureField`: whether the focused field is a
    // password field (the secure input of this desktop).
    EventsX11(std::function<bool()> trusted, std::function<bool()> secureField);
    ~EventsX11() override;

    std::unique_ptr<EventTap> createTap(uint64_t mask, EventTap::Callback callback) override;
    bool postKeyEvent(const InputEvent& event) override;
    bool isSecureInputEnabled() override;

    // The marker of the most recently posted event, and whether a key press of the XTest device
    // is one this object posted: each posted press is claimed once, so presses that another
    // program fakes meanwhile are taken for the user's.
    int64_t lastPostedUserData() const;
    bool claimOwnPress();
    // Set by the tap while it runs: only then are posted presses counted for it to claim.
    void setTapRunning(bool running);
    // The keys a tap holds with its grabs (key code and modifier state): posted characters never
    // go through them in that state (a spare key code stands in), so the program's own typing is
    // never held by its own tap.
    void setHeldKeys(const std::set<std::pair<unsigned, unsigned>>& keys);
    // While a grabbed press waits for its answer, posted events wait too (the tap's thread); they
    // are posted, in order, once the tap has given the keyboard back.
    void holdPosts();
    void releasePosts();
    // Around the main thread's answer for a grabbed press (the tap's callback): when the tap
    // gives up waiting meanwhile (dropAnswer, on the tap's thread), what the callback posted and
    // posts until it returns is dropped, since its key went on to the application.
    void beginAnswer();
    void dropAnswer();
    void endAnswer();

private:
    std::function<bool()> trusted_;
    std::function<bool()> secureField_;
    std::unique_ptr<KeyPosterX11> poster_;
};

} // namespace moxly
