#pragma once
// The layer's virtual key codes and flags as the X server knows keys: key codes through the keyboard
// layout's one table of physical keys (X11 key codes are evdev codes plus 8), and modifier flags as
// the modifier state of an X key event or grab.
#include <cstdint>
#include <optional>

namespace moxly::KeyCodesX11 {

std::optional<uint16_t> virtualKey(unsigned xKeycode);
std::optional<unsigned> xKeycode(uint16_t keyCode);

// Shift, Control, Option (Mod1), Command (Mod4); Caps Lock (Lock) too from a state.
uint64_t flagsOfState(unsigned state);
unsigned stateOfFlags(uint64_t flags);

} // namespace moxly::KeyCodesX11
