#pragma once
// The program's own key events in an X11 session, posted through the XTest extension.
//
// A typed character goes through a key of the layout that has it (with Shift when its second level
// is needed), else through a spare key code (one without symbols) given the character for the time
// being (restored when the poster goes). A key that the tap holds with a grab of that very state
// (the key alone, or with Shift) would take the program's own typing: a spare stands in for it.
// Keys held only with other modifiers (Control, Option, Command) never meet the typing, which lifts
// the user's held modifiers first, so they keep their own key codes. A character that no key and no
// spare can type (a control character; no spare key code on the server) is left out and the post
// reports failure.
//
// The tap knows the poster's own presses: each posted press is counted while the tap runs and
// claimed once by it. While a grabbed press waits for its answer the keyboard is the tap's: posts
// wait, in order, until releasePosts(), and a post that waits answers now whether it can type.
// What the answer to a press posts (between beginAnswer() and endAnswer()) is dropped once the tap
// gave up waiting for it (dropAnswer()): the press went on to the application.
#include "Platform/Events.h"
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace moxly {

class X11Display;

class KeyPosterX11 {
public:
    // A passive grab's key: X key code and modifier state.
    using HeldKey = std::pair<unsigned, unsigned>;

    // Posts nothing without a display.
    explicit KeyPosterX11(std::unique_ptr<X11Display> display);
    ~KeyPosterX11();
    KeyPosterX11(const KeyPosterX11&) = delete;
    KeyPosterX11& operator=(const KeyPosterX11&) = delete;

    // A key down or up; a key down with a string types the whole string. False when something of
    // it could not be posted.
    bool postKeyEvent(const InputEvent& event);

    int64_t lastPostedUserData() const;
    bool claimOwnPress();
    void setTapRunning(bool running);
    void setHeldKeys(const std::set<HeldKey>& keys);
    void holdPosts();
    void releasePosts();
    void beginAnswer();
    void dropAnswer();
    void endAnswer();

private:
    // A key that types a character: its key code, with Shift or not.
    struct Stroke {
        unsigned keycode = 0;
        bool shift = false;
    };

    bool post(const InputEvent& event);
    bool typeText(const QString& text);
    // Whether every character of the text has a key or a spare (the caller holds the display's lock).
    bool canType(const QString& text);
    // The key of the layout for a key symbol that no grab holds in the state it is typed with.
    std::optional<Stroke> layoutKey(unsigned long keysym, const std::set<HeldKey>& held);
    bool pressKey(unsigned keycode, bool down);
    bool pressWithFlags(unsigned keycode, uint64_t flags, bool down);
    void scanSpares();
    unsigned spareKeycodeFor(unsigned long keysym);
    std::set<HeldKey> heldKeys() const;

    std::unique_ptr<X11Display> display_;
    mutable std::mutex mutex_;
    int64_t lastUserData_ = 0;  // guarded by mutex_
    std::set<HeldKey> held_;    // guarded by mutex_
    int ownPresses_ = 0;        // guarded by mutex_
    bool tapRunning_ = false;   // guarded by mutex_
    // Serialises posting; while postsHeld_, events wait in heldPosts_.
    std::mutex postMutex_;
    bool postsHeld_ = false;            // guarded by postMutex_
    std::vector<InputEvent> heldPosts_; // guarded by postMutex_
    // Guarded by postMutex_: where the answer's posts begin in heldPosts_ while it runs, and
    // whether they are dropped.
    std::optional<size_t> answerFrom_;
    bool droppingAnswer_ = false;
    // Spare key codes (under the display's lock): those without symbols, which key symbol each
    // in use stands for, and those in use, oldest first.
    std::vector<unsigned> freeSpares_;
    std::map<unsigned long, unsigned> spareOf_;
    std::vector<unsigned> sparesInUse_;
    bool scanned_ = false;
};

} // namespace moxly
