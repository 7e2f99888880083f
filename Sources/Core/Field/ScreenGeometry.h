#pragma once
// Conversion between the Accessibility interface's coordinates (origin at the upper-left corner of
// the primary screen, y downwards) and AppKit's (origin at the lower-left corner, y upwards), and the
// screen under a point. The primary screen is the first of the screen list.
#include "Platform/Screens.h"
#include <QPointF>
#include <QRectF>
#include <optional>

namespace moxly {

class ScreenGeometry {
public:
    // x = min x, y = H − max y, same size, where H is the height of the primary screen's frame.
    // Nothing when there is no screen: without a primary screen there is no coordinate to give.
    // The conversion is its own inverse, so it also turns an AppKit rectangle into Accessibility
    // coordinates.
    static std::optional<QRectF> toCocoa(const QRectF& rect, const Screens& screens);
    // The first screen whose frame, grown by 1 point on every side, contains the point (AppKit
    // coordinates, edges included); otherwise the main screen, which may be absent.
    static std::optional<ScreenInfo> screen(const QPointF& point, const Screens& screens);
};

// The sanity test every caret rectangle must pass: height at least 4 and below 400, a finite origin,
// and an origin that is not exactly (0, 0). The width is left to each caret method.
bool isPlausibleCaret(const QRectF& rect);

} // namespace moxly
