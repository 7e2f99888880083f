#include "UI/Overlays/OverlayStyle.h"

namespace moxly::OverlayStyle {

QColor green() { return Theme::good(); }

QColor material(ColorScheme scheme) { return Theme::opacity(Theme::windowBackground(scheme), 0.94); }

ShadowStyle shadow(ColorScheme scheme)
{
    return {QColor::fromRgbF(0, 0, 0, scheme == ColorScheme::dark ? 0.45 : 0.16), 14, {0, 4}};
}

} // namespace moxly::OverlayStyle
