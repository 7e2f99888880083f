#pragma once
// Key presses of the program's own windows, as the event tap would see them: a macOS virtual key
// code (the stored shortcut format) and event flags. Used wherever a Qt key event has to speak the
// tap's language (the shortcut recorder, the practice window's key bridge).
#include "Platform/Events.h"
#include <QtGlobal>
#include <cstdint>
#include <optional>

class QKeyEvent;

namespace moxly {

class KeyTranslation {
public:
    struct Key {
        uint16_t keyCode = 0;
        uint64_t flags = 0;
        bool operator==(const Key&) const = default;
    };

    // The key of a key press; nothing for a press of a modifier key alone (the tap sees those as
    // flag changes, not key downs) and for keys with no virtual key code.
    static std::optional<Key> translate(const QKeyEvent& event);

    // The virtual key code: from the physical key when the native scan code names one (X11 and
    // Wayland scan codes are evdev codes + 8), else from the Qt key (letters, digits, Tab, Return,
    // Enter, Escape, Space, Backspace, Delete, arrows, Home, End, Page Up/Down, F1–F12). Backtab is
    // Tab. `iso`: the keyboard's shape, which swaps the keys left of 1 and beside the left Shift.
    static std::optional<uint16_t> keyCode(int qtKey, quint32 nativeScanCode, bool iso);
    // Shift → Shift, Ctrl → Control, Alt → Option, Super (Meta) → Command; Backtab adds Shift.
    static uint64_t flags(Qt::KeyboardModifiers modifiers, int qtKey = 0);
    // Shift, Control, Alt, AltGr, Super, Hyper, Caps Lock and the like.
    static bool isModifierKey(int qtKey);
};

} // namespace moxly
