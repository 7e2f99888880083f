#include "Platform/Linux/KeyCodesX11.h"
#include "Platform/Events.h"
#include "Platform/KeyboardLayout.h"
// Xlib last: its macros clash with Qt's headers.
#include <X11/X.h>

namespace moxly::KeyCodesX11 {

namespace {
constexpr unsigned kEvdevOffset = 8;
}

std::optional<uint16_t> virtualKey(unsigned xKeycode)
{
    if (xKeycode <= kEvdevOffset)
        return std::nullopt;
    return KeyboardLayout::keyCodeForEvdev(int(xKeycode - kEvdevOffset), KeyboardLayout::current()->isISO());
}

std::optional<unsigned> xKeycode(uint16_t keyCode)
{
    const auto evdev = KeyboardLayout::evdevForKeyCode(keyCode, KeyboardLayout::current()->isISO());
    if (!evdev)
        return std::nullopt;
    return unsigned(*evdev) + kEvdevOffset;
}

uint64_t flagsOfState(unsigned state)
{
    uint64_t flags = 0;
    if (state & ShiftMask)
        flags |= EventFlags::Shift;
    if (state & ControlMask)
        flags |= EventFlags::Control;
    if (state & Mod1Mask)
        flags |= EventFlags::Option;
    if (state & Mod4Mask)
        flags |= EventFlags::Command;
    if (state & LockMask)
        flags |= EventFlags::AlphaShift;
    return flags;
}

unsigned stateOfFlags(uint64_t flags)
{
    unsigned state = 0;
    if (flags & EventFlags::Shift)
        state |= ShiftMask;
    if (flags & EventFlags::Control)
        state |= ControlMask;
    if (flags & EventFlags::Option)
        state |= Mod1Mask;
    if (flags & EventFlags::Command)
        state |= Mod4Mask;
    return state;
}

} // namespace moxly::KeyCodesX11
