#include "Platform/Linux/EventsX11.h"
#include "Platform/Linux/KeyCodesX11.h"
#include "Platform/Linux/KeyPosterX11.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/Linux/RawKeysX11.h"
#include "Platform/Linux/X11Display.h"
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <set>
#include <poll.h>
#include <thread>
#include <variant>
#include <unistd.h>
#include <vector>
#include <xkbcommon/xkbcommon.h>
// Xlib last: its macros clash with Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace moxly {

namespace {

// Virtual key codes of the modifier keys: Command, Shift, Caps Lock, Option, Control (left and right).
uint64_t modifierFlag(uint16_t keyCode)
{
    switch (keyCode) {
    case 55:
    case 54:
        return EventFlags::Command;
    case 56:
    case 60:
        return EventFlags::Shift;
    case 58:
    case 61:
        return EventFlags::Option;
    case 59:
    case 62:
        return EventFlags::Control;
    default:
        return 0;
    }
}

constexpr uint64_t kChordFlags = EventFlags::Shift | EventFlags::Control | EventFlags::Option | EventFlags::Command;

using KeyCodesX11::flagsOfState;
using KeyCodesX11::stateOfFlags;
using KeyCodesX11::virtualKey;
using KeyCodesX11::xKeycode;

// The key's characters with Shift or not (the caller holds the display's lock).
QString charactersOf(Display* display, unsigned keycode, bool shift)
{
    const KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, shift ? 1 : 0);
    if (keysym == XK_Tab || keysym == XK_ISO_Left_Tab)
        return QStringLiteral("\t");
    if (keysym == XK_Return || keysym == XK_KP_Enter)
        return QStringLiteral("\r");
    if (keysym == XK_Escape)
        return QString(QChar(0x1b));
    if (keysym == XK_BackSpace)
        return QString(QChar(0x08));
    const uint32_t cp = xkb_keysym_to_utf32(xkb_keysym_t(keysym));
    if (cp == 0)
        return {};
    const char32_t c = cp;
    return QString::fromUcs4(&c, 1);
}

// The tap: XInput2 raw events for everything, passive grabs for the swallowable keys.
class X11Tap final : public EventTap {
public:
    X11Tap(EventsX11& events, std::unique_ptr<X11Display> display, int xiOpcode, int xtestKeyboard, uint64_t mask,
           Callback callback)
        : events_(events), display_(std::move(display)), rawKeys_(RawKeysX11::open()), xiOpcode_(xiOpcode),
          xtestKeyboard_(xtestKeyboard), mask_(mask), callback_(std::move(callback)), relay_(std::make_unique<QObject>())
    {
        if (::pipe(wake_) != 0)
            wake_[0] = wake_[1] = -1;
        {
            X11Display::Lock lock(*display_);
            XIEventMask events{};
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
            XISetMask(bits, XI_RawButtonPress);
            events.deviceid = XIAllMasterDevices;
            events.mask_len = sizeof bits;
            events.mask = bits;
            XISelectEvents(display_->raw(), display_->root(), &events, 1);
            XFlush(display_->raw());
        }
        events_.setTapRunning(true);
        thread_ = std::thread([this] { run(); });
    }

    ~X11Tap() override
    {
        stop_ = true;
        wake();
        thread_.join();
        {
            X11Display::Lock lock(*display_);
            std::lock_guard guard(mutex_);
            for (const Key& key : grabs_)
                ungrab(key);
            for (const Key& key : lingering_)
                ungrab(key);
            XSync(display_->raw(), False);
        }
        events_.setHeldKeys({});
        events_.setTapRunning(false);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    void setEnabled(bool enabled) override { enabled_ = enabled; }
    bool isEnabled() const override { return enabled_; }

    void setSwallowableKeys(const QList<KeyChord>& always, const QList<KeyChord>& whileShown) override
    {
        {
            std::lock_guard guard(mutex_);
            always_ = keysOf(always);
            whileShown_ = keysOf(whileShown);
        }
        apply(Probe::all);
    }

    void setShownKeysHeld(bool held) override
    {
        {
            std::lock_guard guard(mutex_);
            if (shownHeld_ == held)
                return;
            shownHeld_ = held;
        }
        apply(Probe::none);
    }

    QList<KeyChord> takenKeys() const override
    {
        std::lock_guard guard(mutex_);
        return taken_;
    }

    void retryTakenKeys() override { apply(Probe::taken); }

    void afterPendingEvents(std::function<void()> done) override
    {
        {
            std::lock_guard guard(mutex_);
            afterPending_.push_back(std::move(done));
        }
        wake();
    }

private:
    // A passive grab: key code and modifier state.
    using Key = std::pair<unsigned, unsigned>;

    static std::vector<std::pair<Key, KeyChord>> keysOf(const QList<KeyChord>& chords)
    {
        std::vector<std::pair<Key, KeyChord>> keys;
        for (const KeyChord& chord : chords)
            if (const auto keycode = xKeycode(chord.keyCode))
                keys.emplace_back(Key{*keycode, stateOfFlags(chord.flags)}, chord);
        return keys;
    }

    // With Caps Lock and Num Lock on or off alike.
    static constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

    // Grabs the key; false, holding none of it, when another client holds it (the caller holds
    // the display's lock).
    bool grab(const Key& key)
    {
        // A lock of its own: the errors of this key's requests only.
        X11Display::Lock lock(*display_);
        Display* d = display_->raw();
        for (unsigned extra : kLockVariants)
            XGrabKey(d, int(key.first), key.second | extra, display_->root(), False, GrabModeAsync, GrabModeSync);
        if (!lock.failed())
            return true;
        ungrab(key);
        XSync(d, False);
        return false;
    }

    void ungrab(const Key& key)
    {
        for (unsigned extra : kLockVariants)
            XUngrabKey(display_->raw(), int(key.first), key.second | extra, display_->root());
    }

    // Which of the keys not wanted now are tried too (grabbed and let go at once), to tell
    // whether another program holds them.
    enum class Probe { none, taken, all };

    // Brings the server's grabs in line with the keys wanted now: the anytime keys, and the
    // while-shown ones while they are held.
    void apply(Probe probe)
    {
        X11Display::Lock lock(*display_);
        std::lock_guard guard(mutex_);
        std::set<Key> wanted;
        for (const auto& [key, chord] : always_)
            wanted.insert(key);
        if (shownHeld_)
            for (const auto& [key, chord] : whileShown_)
                wanted.insert(key);
        // A key that is down keeps its grab until it is released: its repeats come through the
        // grab with its press's answer (a swallowed Tab that hid the suggestion types no tabs).
        for (auto it = grabs_.begin(); it != grabs_.end();) {
            if (wanted.count(*it)) {
                ++it;
                continue;
            }
            if (down_.count(it->first))
                lingering_.insert(*it);
            else
                ungrab(*it);
            it = grabs_.erase(it);
        }
        QList<KeyChord> taken;
        std::set<Key> tried;
        for (const auto* list : {&always_, &whileShown_}) {
            for (const auto& [key, chord] : *list) {
                if (!tried.insert(key).second || grabs_.count(key))
                    continue;
                const bool want = wanted.count(key) > 0;
                if (want && lingering_.erase(key)) {
                    grabs_.insert(key);
                    continue;
                }
                const bool tryIt = probe == Probe::all || (probe == Probe::taken && taken_.contains(chord));
                if (!want && (!tryIt || lingering_.count(key))) {
                    // Not tried now: as found before.
                    if (taken_.contains(chord))
                        taken << chord;
                    continue;
                }
                if (!grab(key))
                    taken << chord;
                else if (want)
                    grabs_.insert(key);
                else
                    ungrab(key);
            }
        }
        taken_ = taken;
        publishHeld();
        // In effect at the server before the caller goes on (shows what the keys act on).
        XSync(display_->raw(), False);
        wake();
    }

    // The keys held now, for posting (the caller holds mutex_).
    void publishHeld()
    {
        std::set<Key> held(grabs_.begin(), grabs_.end());
        held.insert(lingering_.begin(), lingering_.end());
        events_.setHeldKeys(held);
    }

    // The key is up: the grabs it kept past their time go.
    void released(unsigned keycode)
    {
        {
            std::lock_guard guard(mutex_);
            down_.erase(keycode);
            if (std::none_of(lingering_.begin(), lingering_.end(), [&](const Key& k) { return k.first == keycode; }))
                return;
        }
        X11Display::Lock lock(*display_);
        std::lock_guard guard(mutex_);
        for (auto it = lingering_.begin(); it != lingering_.end();) {
            if (it->first == keycode && !down_.count(keycode)) {
                ungrab(*it);
                it = lingering_.erase(it);
            } else {
                ++it;
            }
        }
        publishHeld();
        XFlush(display_->raw());
    }

    // A grabbed press's question to the main thread. Whether the answer counts is settled once,
    // under the mutex: the handler answered within the tap's wait, or the tap gave up first (the
    // key went on; a handler that had not begun only observes it when it runs, one that had begun
    // posts nothing from then on and observes the key once it returns).
    struct Pending {
        std::mutex mutex;
        std::condition_variable answered;
        bool begun = false;
        bool gaveUp = false;
        bool done = false;
        bool deliver = true;
    };

    bool isGrabbed(unsigned keycode, uint64_t flags)
    {
        std::lock_guard guard(mutex_);
        const Key key{keycode, stateOfFlags(flags & kChordFlags)};
        return grabs_.count(key) > 0 || lingering_.count(key) > 0;
    }

    // Whether the key is one of those the callback may swallow, held now or not.
    bool isSwallowable(unsigned keycode, uint64_t flags)
    {
        std::lock_guard guard(mutex_);
        const Key key{keycode, stateOfFlags(flags & kChordFlags)};
        const auto named = [&](const std::vector<std::pair<Key, KeyChord>>& keys) {
            return std::any_of(keys.begin(), keys.end(), [&](const auto& entry) { return entry.first == key; });
        };
        return named(always_) || named(whileShown_);
    }

    void run()
    {
        Display* d = display_->raw();
        const int fd = ConnectionNumber(d);
        while (!stop_) {
            // Those waiting for the events made so far: a round trip brings every event the
            // server sent before it into the queues, and they go to the main thread first.
            std::vector<std::function<void()>> afterPending;
            {
                std::lock_guard guard(mutex_);
                afterPending.swap(afterPending_);
            }
            if (!afterPending.empty()) {
                X11Display::Lock lock(*display_);
                XSync(d, False);
            }
            drainRawKeys(!afterPending.empty());
            // Raw events and grabbed presses in the order the server sent them (a grabbed press is
            // told from a repeat by the other connection's raw presses).
            std::vector<std::variant<XIRawEvent, XKeyEvent>> events;
            {
                X11Display::Lock lock(*display_);
                while (XPending(d)) {
                    XEvent event;
                    XNextEvent(d, &event);
                    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_
                        && XGetEventData(d, &event.xcookie)) {
                        XIRawEvent raw = *static_cast<XIRawEvent*>(event.xcookie.data);
                        raw.valuators.mask = nullptr;
                        raw.valuators.values = nullptr;
                        raw.raw_values = nullptr;
                        events.emplace_back(raw);
                        XFreeEventData(d, &event.xcookie);
                    } else if (event.type == KeyPress) {
                        events.emplace_back(event.xkey);
                    }
                }
            }
            for (const auto& event : events) {
                if (const auto* raw = std::get_if<XIRawEvent>(&event))
                    handleRaw(*raw);
                else
                    handleGrabbed(std::get<XKeyEvent>(event));
            }
            // After the events handed on above (calls to one object run in the order posted).
            for (auto& done : afterPending)
                QMetaObject::invokeMethod(relay_.get(), std::move(done), Qt::QueuedConnection);
            // Every call on the connection waits for the server's answer and reads the events that
            // came before it into the connection's queue, where the socket no longer shows them:
            // those are taken first. (A held key left there would freeze the keyboard.)
            {
                X11Display::Lock lock(*display_);
                if (XEventsQueued(d, QueuedAlready) > 0)
                    continue;
            }
            pollfd fds[3] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}, {rawKeys_ ? rawKeys_->fd() : -1, POLLIN, 0}};
            ::poll(fds, 3, -1);
            if (fds[1].revents & POLLIN) {
                char drained[64];
                [[maybe_unused]] auto read = ::read(wake_[0], drained, sizeof drained);
            }
        }
    }

    // Wakes the tap's thread: a call of another thread may have read events into the queue.
    void wake()
    {
        if (wake_[1] >= 0) {
            const char c = 0;
            [[maybe_unused]] auto written = ::write(wake_[1], &c, 1);
        }
    }

    void deliver(EventType type, InputEvent event)
    {
        if (!enabled_ || !(mask_ & eventMaskBit(type)))
            return;
        QMetaObject::invokeMethod(relay_.get(), [this, type, event] { callback_(type, event); }, Qt::QueuedConnection);
    }

    // A key went down or up (by its raw event): a press of its own, with no answer yet.
    void rawKey(unsigned keycode, unsigned long time, bool pressed)
    {
        if (!pressed) {
            released(keycode);
            return;
        }
        {
            std::lock_guard guard(mutex_);
            down_.insert(keycode);
        }
        if (presses_[keycode].time != time)
            presses_[keycode] = Press{time};
    }

    // The raw keys of the connection that sees them all (`sync`: all the server sent so far).
    void drainRawKeys(bool sync)
    {
        if (rawKeys_)
            rawKeys_->drain([this](unsigned keycode, unsigned long time, bool pressed) { rawKey(keycode, time, pressed); }, sync);
    }

    void handleRaw(const XIRawEvent& raw)
    {
        if (raw.evtype == XI_RawButtonPress) {
            if (raw.detail == 1 || raw.detail == 3)
                deliver(raw.detail == 1 ? EventType::LeftMouseDown : EventType::RightMouseDown, InputEvent());
            return;
        }
        // (Without the other connection, the keys as this one sees them.)
        if (!rawKeys_)
            rawKey(unsigned(raw.detail), raw.time, raw.evtype == XI_RawKeyPress);
        // Every posted press is claimed, also one on a spare key code that has no virtual key.
        const bool own = raw.evtype == XI_RawKeyPress && raw.sourceid == xtestKeyboard_ && events_.claimOwnPress();
        const auto code = virtualKey(unsigned(raw.detail));
        if (!code)
            return;
        if (const uint64_t flag = modifierFlag(*code)) {
            // The program's own Shift for a typed capital is not the user's.
            if (!own)
                flags_ = raw.evtype == XI_RawKeyPress ? (flags_ | flag) : (flags_ & ~flag);
            return;
        }
        if (raw.evtype != XI_RawKeyPress || *code == 57 /* Caps Lock */)
            return;
        // A held key comes through its grab, with the answer that decides it.
        if (isGrabbed(unsigned(raw.detail), flags_))
            return;
        InputEvent event = InputEvent::keyboard(*code, true);
        event.flags = flags_;
        // A key the callback may swallow that no grab of ours held (pressed before its grab took
        // effect, or held by another program) went on without waiting for an answer: the callback
        // only hears of it.
        event.reachedApplication = !own && isSwallowable(unsigned(raw.detail), flags_);
        {
            X11Display::Lock lock(*display_);
            event.unicode = charactersOf(display_->raw(), unsigned(raw.detail), flags_ & EventFlags::Shift);
        }
        if (own)
            event.sourceUserData = events_.lastPostedUserData();
        // The press reached the application before any grab of the key: should a grab come
        // while it is down, its repeats follow it there.
        presses_[unsigned(raw.detail)] = Press{raw.time, true, true};
        deliver(EventType::KeyDown, event);
    }

    // A grabbed press: the keyboard waits until it is replayed or swallowed.
    void handleGrabbed(const XKeyEvent& key)
    {
        // A press has a raw event of the same time, which may still be on its way on the other
        // connection; a repeat has none.
        auto press = presses_.find(key.keycode);
        if (press == presses_.end() || press->second.time != key.time) {
            drainRawKeys(true);
            press = presses_.find(key.keycode);
        }
        // A repeat of a held key: its press's answer (a press that went to the application, its
        // repeats too). A swallowed repeat gives the keyboard back at once, as its press did: kept,
        // it would take the program's own typing meanwhile, and a repeat the server made before
        // it took in the key's release (one that waited behind a held press) has no release to
        // end its grab.
        if (press == presses_.end() || press->second.time != key.time || press->second.asked) {
            const bool replay = press == presses_.end() || press->second.deliver;
            X11Display::Lock lock(*display_);
            if (replay)
                XAllowEvents(display_->raw(), ReplayKeyboard, key.time);
            else
                XUngrabKeyboard(display_->raw(), key.time);
            XFlush(display_->raw());
            return;
        }
        bool replay = true;
        const auto code = virtualKey(key.keycode);
        if (enabled_ && code && (mask_ & eventMaskBit(EventType::KeyDown))) {
            InputEvent event = InputEvent::keyboard(*code, true);
            event.flags = flagsOfState(key.state);
            {
                X11Display::Lock lock(*display_);
                event.unicode = charactersOf(display_->raw(), key.keycode, key.state & ShiftMask);
            }
            events_.holdPosts();
            auto pending = std::make_shared<Pending>();
            QMetaObject::invokeMethod(relay_.get(), [this, event, pending] {
                InputEvent seen = event;
                seen.reachedApplication = true;
                {
                    std::lock_guard guard(pending->mutex);
                    pending->begun = !pending->gaveUp;
                    if (pending->begun)
                        events_.beginAnswer();
                }
                if (!pending->begun) {
                    callback_(EventType::KeyDown, seen);
                    return;
                }
                const bool deliverIt = callback_(EventType::KeyDown, event);
                bool wentOn = false;
                {
                    std::lock_guard guard(pending->mutex);
                    pending->done = true;
                    pending->deliver = deliverIt;
                    wentOn = pending->gaveUp;
                    events_.endAnswer();
                    pending->answered.notify_one();
                }
                // Too late: the key is the application's, and what the handler meant to do
                // with it was not posted.
                if (wentOn)
                    callback_(EventType::KeyDown, seen);
            }, Qt::QueuedConnection);
            std::unique_lock wait(pending->mutex);
            // Past the time-out the key goes on, whether or not the main thread has taken up the
            // question: the whole keyboard waits meanwhile. A handler that has begun posts
            // nothing more.
            if (pending->answered.wait_for(wait, std::chrono::milliseconds(EventsX11::replayAfterMs),
                                           [&] { return pending->done; })) {
                replay = pending->deliver;
            } else {
                pending->gaveUp = true;
                if (pending->begun)
                    events_.dropAnswer();
            }
        }
        press->second.asked = true;
        press->second.deliver = replay;
        {
            X11Display::Lock lock(*display_);
            // The grab would last until the key is released; the keyboard goes back to the focused
            // application now (a grab set off later than this press is left alone).
            if (!replay)
                XUngrabKeyboard(display_->raw(), key.time);
            else
                XAllowEvents(display_->raw(), ReplayKeyboard, key.time);
            XSync(display_->raw(), False);
        }
        events_.releasePosts();
    }

    EventsX11& events_;
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<RawKeysX11> rawKeys_; // tap thread
    const int xiOpcode_;
    const int xtestKeyboard_;
    const uint64_t mask_;
    const Callback callback_;
    std::unique_ptr<QObject> relay_; // main thread
    std::thread thread_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> enabled_{false};
    uint64_t flags_ = 0; // tap thread
    // Tap thread: each key's last press (its server time), and whether it was answered and how.
    struct Press {
        unsigned long time = 0;
        bool asked = false;
        bool deliver = true;
    };
    std::map<unsigned, Press> presses_;
    mutable std::mutex mutex_;
    // Guarded by mutex_: the keys down by their raw events; the keys to hold; the grabs at the
    // server, and those kept until their key is released; the keys another program holds.
    std::set<unsigned> down_;
    std::vector<std::pair<Key, KeyChord>> always_, whileShown_;
    bool shownHeld_ = false;
    std::set<Key> grabs_, lingering_;
    QList<KeyChord> taken_;
    // Guarded by mutex_: called once the events made before their request have gone on.
    std::vector<std::function<void()>> afterPending_;
};

} // namespace

EventsX11::EventsX11(std::function<bool()> trusted, std::function<bool()> secureField)
    : trusted_(std::move(trusted)), secureField_(std::move(secureField)),
      poster_(std::make_unique<KeyPosterX11>(X11Display::open()))
{
}

EventsX11::~EventsX11() = default;

std::unique_ptr<EventTap> EventsX11::createTap(uint64_t mask, EventTap::Callback callback)
{
    if (!trusted_ || !trusted_())
        return nullptr;
    auto display = X11Display::open();
    if (!display)
        return nullptr;
    int opcode = 0, event = 0, error = 0;
    int xtestKeyboard = -1;
    {
        X11Display::Lock lock(*display);
        Display* d = display->raw();
        if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
            return nullptr;
        int major = 2, minor = 2;
        if (XIQueryVersion(d, &major, &minor) != Success)
            return nullptr;
        int count = 0;
        if (XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count)) {
            for (int i = 0; i < count; ++i)
                if (devices[i].use == XISlaveKeyboard && QByteArray(devices[i].name).contains("XTEST"))
                    xtestKeyboard = devices[i].deviceid;
            XIFreeDeviceInfo(devices);
        }
    }
    return std::make_unique<X11Tap>(*this, std::move(display), opcode, xtestKeyboard, mask, std::move(callback));
}

bool EventsX11::isSecureInputEnabled() { return secureField_ && secureField_(); }

bool EventsX11::postKeyEvent(const InputEvent& event) { return poster_->postKeyEvent(event); }
int64_t EventsX11::lastPostedUserData() const { return poster_->lastPostedUserData(); }
bool EventsX11::claimOwnPress() { return poster_->claimOwnPress(); }
void EventsX11::setTapRunning(bool running) { poster_->setTapRunning(running); }
void EventsX11::setHeldKeys(const std::set<std::pair<unsigned, unsigned>>& keys) { poster_->setHeldKeys(keys); }
void EventsX11::holdPosts() { poster_->holdPosts(); }
void EventsX11::releasePosts() { poster_->releasePosts(); }
void EventsX11::beginAnswer() { poster_->beginAnswer(); }
void EventsX11::dropAnswer() { poster_->dropAnswer(); }
void EventsX11::endAnswer() { poster_->endAnswer(); }

} // namespace moxly
