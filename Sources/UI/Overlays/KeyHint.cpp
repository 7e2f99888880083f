#include "UI/Overlays/KeyHint.h"

namespace moxly {

QString KeyHint::text(const Shortcut& shortcut)
{
    if (!shortcut.modifiers.isEmpty())
        return shortcut.displayString();
    switch (shortcut.keyCode) {
    case 124: return QStringLiteral("→");
    case 48: return QStringLiteral("tab");
    case 36: return QStringLiteral("return");
    default: return shortcut.displayString();
    }
}

} // namespace moxly
