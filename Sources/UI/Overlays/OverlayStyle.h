#pragma once
// The few looks the overlays share: the green of corrections, the translucent card material and
// the card shadow.
#include "UI/Design/Shadow.h"
#include "UI/Design/Theme.h"

#include <QColor>

namespace moxly::OverlayStyle {

// sRGB (0.2, 0.74, 0.47): the icon disc and the corrected words.
QColor green();
// The card background: the window colour, slightly translucent.
QColor material(ColorScheme scheme);
// The soft shadow under the fix card and the notice.
ShadowStyle shadow(ColorScheme scheme);

} // namespace moxly::OverlayStyle
