#include "UI/KeyTranslation.h"
#include "Platform/KeyboardLayout.h"
#include <QHash>
#include <QKeyEvent>
#include <linux/input-event-codes.h>

namespace moxly {

namespace {

// Qt keys of keys whose physical place is fixed -> evdev codes; the layout's own table then gives
// the virtual key code, so there is one mapping of physical keys in the program.
const QHash<int, int>& evdevByQtKey()
{
    static const QHash<int, int> table = [] {
        QHash<int, int> t;
        const int letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                 KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                 KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
        for (int i = 0; i < 26; ++i)
            t.insert(Qt::Key_A + i, letters[i]);
        const int digits[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
        for (int i = 0; i < 10; ++i)
            t.insert(Qt::Key_0 + i, digits[i]);
        for (int i = 0; i < 10; ++i)
            t.insert(Qt::Key_F1 + i, KEY_F1 + i);
        t.insert(Qt::Key_F11, KEY_F11);
        t.insert(Qt::Key_F12, KEY_F12);
        const std::pair<int, int> named[] = {
            {Qt::Key_Tab, KEY_TAB},         {Qt::Key_Backtab, KEY_TAB},     {Qt::Key_Return, KEY_ENTER},
            {Qt::Key_Enter, KEY_KPENTER},   {Qt::Key_Escape, KEY_ESC},      {Qt::Key_Space, KEY_SPACE},
            {Qt::Key_Backspace, KEY_BACKSPACE}, {Qt::Key_Delete, KEY_DELETE}, {Qt::Key_Left, KEY_LEFT},
            {Qt::Key_Right, KEY_RIGHT},     {Qt::Key_Down, KEY_DOWN},       {Qt::Key_Up, KEY_UP},
            {Qt::Key_Home, KEY_HOME},       {Qt::Key_End, KEY_END},         {Qt::Key_PageUp, KEY_PAGEUP},
            {Qt::Key_PageDown, KEY_PAGEDOWN},
        };
        for (const auto& [key, evdev] : named)
            t.insert(key, evdev);
        return t;
    }();
    return table;
}

// X11 and Wayland key codes are evdev codes shifted by 8.
constexpr quint32 kXkbOffset = 8;

} // namespace

std::optional<uint16_t> KeyTranslation::keyCode(int qtKey, quint32 nativeScanCode, bool iso)
{
    if (nativeScanCode > kXkbOffset) {
        if (auto code = KeyboardLayout::keyCodeForEvdev(int(nativeScanCode - kXkbOffset), iso))
            return code;
    }
    const auto it = evdevByQtKey().constFind(qtKey);
    if (it == evdevByQtKey().constEnd())
        return std::nullopt;
    return KeyboardLayout::keyCodeForEvdev(*it, iso);
}

uint64_t KeyTranslation::flags(Qt::KeyboardModifiers modifiers, int qtKey)
{
    uint64_t f = 0;
    if (modifiers & Qt::ShiftModifier || qtKey == Qt::Key_Backtab)
        f |= EventFlags::Shift;
    if (modifiers & Qt::ControlModifier)
        f |= EventFlags::Control;
    if (modifiers & Qt::AltModifier)
        f |= EventFlags::Option;
    if (modifiers & Qt::MetaModifier)
        f |= EventFlags::Command;
    return f;
}

bool KeyTranslation::isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

std::optional<KeyTranslation::Key> KeyTranslation::translate(const QKeyEvent& event)
{
    if (isModifierKey(event.key()))
        return std::nullopt;
    const auto code = keyCode(event.key(), event.nativeScanCode(), KeyboardLayout::current()->isISO());
    if (!code)
        return std::nullopt;
    return Key{*code, flags(event.modifiers(), event.key())};
}

} // namespace moxly
