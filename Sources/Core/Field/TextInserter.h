#pragma once
// Typing into other applications: text becomes synthetic key events posted at the level of the
// hardware events, where the focused application receives them like the user's own keys. Every
// event carries syntheticEventMarker in its source user-data field, so that the event tap knows
// the program's own typing and lets it pass.
#include "Platform/Events.h"
#include <QString>
#include <cstdint>

namespace moxly {

// The mark of the program's own synthetic events ("MOXL"). Fixed: the event tap compares with it.
inline constexpr uint32_t syntheticEventMarker = 0x4D4F584C;

class TextInserter {
public:
    // At most this many UTF-16 units travel in one key event's string.
    static constexpr int chunkUnits = 18;
    // The virtual key a typed string stands in for, and the backward delete key.
    static constexpr uint16_t textKeyCode = 0;
    static constexpr uint16_t deleteKeyCode = 51;

    // Types the text into whatever has keyboard focus: chunks of at most chunkUnits UTF-16 units,
    // never splitting a character (one longer than a chunk goes alone), each as a key down and a
    // key up of textKeyCode with the chunk as its string. Line breaks and tabs travel in the string.
    static void type(Events& events, const QString& text);
    // Presses Delete (down and up) `count` times.
    static void deleteBackward(Events& events, int count);

private:
    // A key down and a key up, without modifier flags, marked. A post that fails is left out.
    static void press(Events& events, uint16_t keyCode, const QString& text);
};

} // namespace moxly
