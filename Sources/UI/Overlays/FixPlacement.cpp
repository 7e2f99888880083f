#include "UI/Overlays/FixPlacement.h"

#include "Core/Field/ScreenGeometry.h"

#include <algorithm>

namespace moxly {

std::optional<QRectF> FixPlacement::frame(QSizeF card, const TextContext& ctx, const Screens& screens)
{
    const double w = card.width(), h = card.height();
    QRectF anchor;
    double x = 0;
    if (ctx.caretRect) {
        anchor = *ctx.caretRect;
        x = anchor.x() - 12;
    } else if (ctx.fieldFrame) {
        anchor = *ctx.fieldFrame;
        x = anchor.x();
    } else {
        return std::nullopt;
    }
    // y up: the card's lower edge 8 points above the anchor's top.
    double y = anchor.y() + anchor.height() + 8;
    if (const auto screen = ScreenGeometry::screen(QPointF(x, y), screens)) {
        const QRectF v = screen->visibleFrame;
        const double vMaxY = v.y() + v.height();
        if (y + h > vMaxY - 4)
            y = ctx.caretRect ? ctx.caretRect->y() - h - 8 : y - h - 8; // one move, no second test
        x = std::max(x, v.x() + 6);
        x = std::min(x, v.x() + v.width() - w - 6);
    }
    return QRectF(x, y, w, h);
}

} // namespace moxly
