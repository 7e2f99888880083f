#include "Platform/Linux/KeyPosterX11.h"
#include "Platform/Linux/KeyCodesX11.h"
#include "Platform/Linux/X11Display.h"
#include <xkbcommon/xkbcommon.h>
// Xlib last: its macros clash with Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace moxly {

namespace {

// The key symbol that types a character; NoSymbol for one no key can type (a control character
// without a key of its own, such as U+0001).
KeySym keysymOf(char32_t cp)
{
    if (cp == U'\n' || cp == U'\r')
        return XK_Return;
    if (cp == U'\t')
        return XK_Tab;
    const KeySym keysym = xkb_utf32_to_keysym(uint32_t(cp));
    const bool control = cp < 0x20 || (cp >= 0x7f && cp < 0xa0);
    if (control && keysym == (0x01000000 | KeySym(cp)))
        return NoSymbol;
    return keysym;
}

} // namespace

KeyPosterX11::KeyPosterX11(std::unique_ptr<X11Display> display) : display_(std::move(display)) {}

KeyPosterX11::~KeyPosterX11()
{
    if (!display_)
        return;
    // Give the spare key codes back their emptiness.
    X11Display::Lock lock(*display_);
    for (unsigned keycode : sparesInUse_) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display_->raw(), int(keycode), 2, none, 1);
    }
    XSync(display_->raw(), False);
}

void KeyPosterX11::setHeldKeys(const std::set<HeldKey>& keys)
{
    std::lock_guard guard(mutex_);
    held_ = keys;
}

std::set<KeyPosterX11::HeldKey> KeyPosterX11::heldKeys() const
{
    std::lock_guard guard(mutex_);
    return held_;
}

int64_t KeyPosterX11::lastPostedUserData() const
{
    std::lock_guard guard(mutex_);
    return lastUserData_;
}

void KeyPosterX11::setTapRunning(bool running)
{
    std::lock_guard guard(mutex_);
    tapRunning_ = running;
    ownPresses_ = 0;
}

bool KeyPosterX11::claimOwnPress()
{
    std::lock_guard guard(mutex_);
    if (ownPresses_ == 0)
        return false;
    --ownPresses_;
    return true;
}

bool KeyPosterX11::pressKey(unsigned keycode, bool down)
{
    if (down) {
        std::lock_guard guard(mutex_);
        if (tapRunning_)
            ++ownPresses_;
    }
    return XTestFakeKeyEvent(display_->raw(), keycode, down ? True : False, CurrentTime);
}

bool KeyPosterX11::pressWithFlags(unsigned keycode, uint64_t flags, bool down)
{
    const std::pair<uint64_t, KeySym> modifiers[] = {
        {EventFlags::Shift, XK_Shift_L}, {EventFlags::Control, XK_Control_L},
        {EventFlags::Option, XK_Alt_L}, {EventFlags::Command, XK_Super_L}};
    bool ok = true;
    if (down)
        for (const auto& [flag, keysym] : modifiers)
            if (flags & flag)
                ok = pressKey(XKeysymToKeycode(display_->raw(), keysym), true) && ok;
    ok = pressKey(keycode, down) && ok;
    if (!down)
        for (const auto& [flag, keysym] : modifiers)
            if (flags & flag)
                ok = pressKey(XKeysymToKeycode(display_->raw(), keysym), false) && ok;
    return ok;
}

void KeyPosterX11::scanSpares()
{
    if (scanned_)
        return;
    scanned_ = true;
    Display* d = display_->raw();
    int min = 0, max = 0, perKeycode = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &perKeycode);
    for (int k = min; map && k <= max; ++k) {
        bool empty = true;
        for (int i = 0; i < perKeycode; ++i)
            empty = empty && map[(k - min) * perKeycode + i] == NoSymbol;
        if (empty)
            freeSpares_.push_back(unsigned(k));
    }
    if (map)
        XFree(map);
}

unsigned KeyPosterX11::spareKeycodeFor(unsigned long keysym)
{
    Display* d = display_->raw();
    scanSpares();
    auto it = spareOf_.find(keysym);
    if (it != spareOf_.end())
        return it->second;
    unsigned keycode = 0;
    if (!freeSpares_.empty()) {
        keycode = freeSpares_.back();
        freeSpares_.pop_back();
    } else if (!sparesInUse_.empty()) {
        // Every spare is in use: the one given a character longest ago serves again.
        keycode = sparesInUse_.front();
        sparesInUse_.erase(sparesInUse_.begin());
        std::erase_if(spareOf_, [&](const auto& entry) { return entry.second == keycode; });
    } else {
        return 0;
    }
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(d, int(keycode), 2, symbols, 1);
    XSync(d, False);
    spareOf_[keysym] = keycode;
    sparesInUse_.push_back(keycode);
    return keycode;
}

std::optional<KeyPosterX11::Stroke> KeyPosterX11::layoutKey(unsigned long keysym, const std::set<HeldKey>& held)
{
    Display* d = display_->raw();
    const unsigned keycode = XKeysymToKeycode(d, keysym);
    if (!keycode)
        return std::nullopt;
    bool shift = false;
    if (XkbKeycodeToKeysym(d, KeyCode(keycode), 0, 0) == KeySym(keysym))
        shift = false;
    else if (XkbKeycodeToKeysym(d, KeyCode(keycode), 0, 1) == KeySym(keysym))
        shift = true;
    else
        return std::nullopt;
    // A grab catches a press in its own modifier state only (and the lock variants it holds too).
    if (held.count({keycode, shift ? unsigned(ShiftMask) : 0u}))
        return std::nullopt;
    return Stroke{keycode, shift};
}

bool KeyPosterX11::canType(const QString& text)
{
    const std::set<HeldKey> held = heldKeys();
    for (const char32_t cp : text.toStdU32String()) {
        const KeySym keysym = keysymOf(cp);
        if (keysym == NoSymbol)
            return false;
        if (layoutKey(keysym, held) || spareOf_.count(keysym))
            continue;
        scanSpares();
        if (freeSpares_.empty() && sparesInUse_.empty())
            return false;
    }
    return true;
}

bool KeyPosterX11::typeText(const QString& text)
{
    Display* d = display_->raw();
    // The user's held modifiers would change the typed characters: lifted while typing.
    const KeySym modifierKeys[] = {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R,
                                   XK_Alt_L,   XK_Alt_R,   XK_Super_L,   XK_Super_R};
    char keys[32] = {};
    XQueryKeymap(d, keys);
    std::vector<unsigned> down;
    for (KeySym keysym : modifierKeys) {
        const unsigned keycode = XKeysymToKeycode(d, keysym);
        if (keycode && (keys[keycode / 8] & (1 << (keycode % 8))))
            down.push_back(keycode);
    }
    for (unsigned keycode : down)
        pressKey(keycode, false);

    bool ok = true;
    const unsigned shiftKey = XKeysymToKeycode(d, XK_Shift_L);
    const std::set<HeldKey> held = heldKeys();
    for (const char32_t cp : text.toStdU32String()) {
        const KeySym keysym = keysymOf(cp);
        if (keysym == NoSymbol) {
            ok = false;
            continue;
        }
        Stroke stroke;
        if (const auto key = layoutKey(keysym, held))
            stroke = *key;
        else
            stroke.keycode = spareKeycodeFor(keysym);
        if (!stroke.keycode) {
            ok = false;
            continue;
        }
        if (stroke.shift)
            pressKey(shiftKey, true);
        ok = pressKey(stroke.keycode, true) && pressKey(stroke.keycode, false) && ok;
        if (stroke.shift)
            pressKey(shiftKey, false);
    }
    for (unsigned keycode : down)
        pressKey(keycode, true);
    return ok;
}

void KeyPosterX11::holdPosts()
{
    std::lock_guard guard(postMutex_);
    postsHeld_ = true;
}

void KeyPosterX11::releasePosts()
{
    std::lock_guard guard(postMutex_);
    postsHeld_ = false;
    std::vector<InputEvent> waiting;
    waiting.swap(heldPosts_);
    for (const InputEvent& event : waiting)
        post(event);
}

void KeyPosterX11::beginAnswer()
{
    std::lock_guard guard(postMutex_);
    answerFrom_ = heldPosts_.size();
    droppingAnswer_ = false;
}

void KeyPosterX11::dropAnswer()
{
    std::lock_guard guard(postMutex_);
    if (!answerFrom_)
        return;
    if (*answerFrom_ < heldPosts_.size())
        heldPosts_.resize(*answerFrom_);
    droppingAnswer_ = true;
}

void KeyPosterX11::endAnswer()
{
    std::lock_guard guard(postMutex_);
    answerFrom_.reset();
    droppingAnswer_ = false;
}

bool KeyPosterX11::postKeyEvent(const InputEvent& event)
{
    if (!display_)
        return false;
    if (event.type != EventType::KeyDown && event.type != EventType::KeyUp)
        return false;
    std::lock_guard guard(postMutex_);
    if (droppingAnswer_)
        return false;
    if (postsHeld_) {
        heldPosts_.push_back(event);
        if (event.type != EventType::KeyDown || event.unicode.isEmpty())
            return true;
        X11Display::Lock lock(*display_);
        return canType(event.unicode);
    }
    return post(event);
}

bool KeyPosterX11::post(const InputEvent& event)
{
    {
        std::lock_guard guard(mutex_);
        lastUserData_ = event.sourceUserData;
    }
    X11Display::Lock lock(*display_);
    bool ok = true;
    if (!event.unicode.isEmpty()) {
        // The whole string is typed on the key down; its key up has nothing left to do.
        if (event.type == EventType::KeyDown)
            ok = typeText(event.unicode);
    } else {
        auto keycode = KeyCodesX11::xKeycode(event.keyCode);
        if (!keycode)
            return false;
        const unsigned state = KeyCodesX11::stateOfFlags(event.flags);
        if (heldKeys().count({*keycode, state})) {
            const KeySym keysym = XkbKeycodeToKeysym(display_->raw(), KeyCode(*keycode), 0, 0);
            if (const unsigned spare = keysym != NoSymbol ? spareKeycodeFor(keysym) : 0)
                keycode = spare;
        }
        ok = pressWithFlags(*keycode, event.flags, event.type == EventType::KeyDown);
    }
    return !lock.failed() && ok;
}

} // namespace moxly
