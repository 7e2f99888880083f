#pragma once
// The name of the accept key shown on the ghost text and the fix card: short words for the usual
// bare keys, the shortcut's glyphs otherwise.
#include "Core/Settings/Shortcut.h"

#include <QString>

namespace moxly {

class KeyHint {
public:
    // With any modifier: displayString(). Bare keys: right arrow "→", Tab "tab", Return "return",
    // any other its displayString().
    static QString text(const Shortcut& shortcut);
};

} // namespace moxly
