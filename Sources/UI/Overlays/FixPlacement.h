#pragma once
// Where the fix card goes: just above the caret line (12 points left of the caret), or above the
// field without a caret; below the line instead when it would come within 4 points of the top of
// the visible area; kept 6 points inside the visible area's sides. A pure function in design
// coordinates (y up).
#include "Core/Field/TextContext.h"

#include <QRectF>
#include <QSizeF>
#include <optional>

namespace moxly {

class Screens;

class FixPlacement {
public:
    // The card's frame for its size, or nothing when the snapshot has neither caret nor field.
    static std::optional<QRectF> frame(QSizeF card, const TextContext& ctx, const Screens& screens);
};

} // namespace moxly
