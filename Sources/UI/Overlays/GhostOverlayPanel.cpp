#include "UI/Overlays/GhostOverlayPanel.h"

#include "Core/Settings/Log.h"
#include "Core/Settings/Settings.h"
#include "UI/Design/Appearance.h"
#include "UI/Overlays/GhostView.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Overlays/TextLineFinder.h"
#include "UI/Overlays/TextMetrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace moxly {

GhostOverlayPanel::GhostOverlayPanel(const OverlayServices& services)
    : services_(services),
      panel_(std::make_unique<OverlayPanel>(services.screens)),
      view_(new GhostView(*services.metrics)),
      fade_(*services.scheduler, [this](double a) { panel_->setAlpha(a); }, 1)
{
    panel_->setContent(view_);
}

GhostOverlayPanel::~GhostOverlayPanel() = default;

void GhostOverlayPanel::show(const QString& text, const TextContext& reported, bool fadeIn)
{
    place(text, onDrawnLine(reported), fadeIn);
}

void GhostOverlayPanel::place(const QString& text, const TextContext& ctx, bool fadeIn)
{
    const Settings& settings = *services_.settings;
    GhostLayout::Inputs inputs;
    inputs.opacity = settings.ghostOpacity();
    if (settings.showKeyHint())
        inputs.hintShortcut = settings.acceptWordShortcut();
    inputs.scheme = Appearance::current();
    std::optional<GhostLayout> layout =
        text.isEmpty() ? std::nullopt : GhostLayout::make(text, ctx, inputs, *services_.metrics, *services_.screens);
    if (!layout) {
        hide();
        return;
    }
    lastCtx_ = ctx;
    lastText_ = text;
    const QRectF frame = layout->frame;
    view_->setLayout(std::move(layout));
    panel_->setBackdropArea(backdropArea(frame, ctx));
    panel_->setFrame(frame);
    if (visible_) {
        // A moved or changed suggestion never fades.
        fade_.set(1);
        return;
    }
    fade_.set(fadeIn ? 0 : 1);
    if (services_.shownChanged)
        services_.shownChanged(true);
    panel_->orderFront();
    visible_ = true;
    if (fadeIn)
        fade_.animateTo(1, fadeInSeconds, Ease::out);
}

TextContext GhostOverlayPanel::onDrawnLine(const TextContext& ctx)
{
    if (!ctx.caretRect || !ctx.font || !ctx.fieldFrame)
        return ctx;
    const QString text = TextLineFinder::tail(ctx.textBefore);
    if (text.isEmpty())
        return ctx;
    const QRect primary = OverlayPanel::primaryGeometry();
    const QRect caret = OverlayPanel::toQt(*ctx.caretRect, primary);
    // The line searched last: the same field, reported line and paragraph.
    const Line line{ctx.fieldKey, caret.top(), ctx.textBefore.count(u'\n')};
    const bool sameLine = lastLine_ && lastLine_->key == line;
    // A line whose text was where its box said is not searched again (the search holds the main
    // thread for a moment, and toolkits that report the drawn line do so for the whole line).
    if (sameLine && lastLine_->down == 0)
        return ctx;
    const QRect field = OverlayPanel::toQt(*ctx.fieldFrame, primary);
    QScreen* screen = QGuiApplication::screenAt(caret.center());
    if (!screen)
        return ctx;
    QPoint origin;
    const QImage glyphs = TextLineFinder::draw(text, *ctx.font, caret, origin);
    if (glyphs.isNull())
        return ctx;
    // How far the text lies from where the box says, looked for in the rows from `top` to
    // `bottom` of the field's column under it, up to the field's own caret (not part of the text).
    // (Measured from the glyphs' place whichever rows are searched.)
    const auto searchIn = [&](int top, int bottom) -> std::optional<int> {
        const QRect column = QRect(QPoint(origin.x(), std::max(top, field.top())), QPoint(caret.left() - 2, std::min(bottom, field.bottom())))
                                 .intersected(screen->geometry());
        if (column.width() < 8 || column.height() < glyphs.height())
            return std::nullopt;
        const QRect on = column.translated(-screen->geometry().topLeft());
        const QImage picture = screen->grabWindow(0, on.x(), on.y(), on.width(), on.height()).toImage();
        return TextLineFinder::shift(picture, glyphs, origin - column.topLeft());
    };
    // On the line searched last, near where the text was found then, else there all the same
    // (the field may not have drawn the last keys yet; near the box, another paragraph's words
    // may look like them). On another line, near where the box says, else anywhere in the field.
    const int reach = caret.height() / 2 + 4;
    const auto near = [&](int down) { return searchIn(origin.y() + down - reach, origin.y() + down + glyphs.height() + reach); };
    std::optional<int> down = near(sameLine ? lastLine_->down : 0);
    if (!down && sameLine)
        down = lastLine_->down;
    if (!down)
        down = searchIn(field.top(), field.bottom());
    Log::d([&] {
        return QStringLiteral("line of ") + Log::quoted(text) +
            (down ? QStringLiteral(" drawn %1 px below its box").arg(*down) : QStringLiteral(" not on the screen"));
    });
    if (!down)
        return ctx;
    lastLine_ = SearchedLine{line, *down};
    TextContext moved = ctx;
    moved.caretRect->translate(0, -*down);
    return moved;
}

std::optional<QRectF> GhostOverlayPanel::backdropArea(const QRectF& ghostFrame, const TextContext& ctx)
{
    if (!ctx.fieldFrame)
        return std::nullopt;
    const QRectF inside = ctx.fieldFrame->normalized().adjusted(backdropInset, backdropInset, -backdropInset, -backdropInset);
    if (inside.isEmpty())
        return std::nullopt;
    QRectF area = ghostFrame.normalized().intersected(inside);
    if (ctx.caretRect)
        area.setLeft(std::max(area.left(), ctx.caretRect->normalized().right() + 2));
    return area.isEmpty() ? inside : area;
}

void GhostOverlayPanel::hide()
{
    if (!visible_)
        return;
    visible_ = false;
    fade_.set(1);
    panel_->orderOut();
    if (services_.shownChanged)
        services_.shownChanged(false);
    lastCtx_.reset();
}

void GhostOverlayPanel::consumeOptimistically(const QString& typed, const QString& remaining)
{
    if (!visible_ || !lastCtx_ || !lastCtx_->caretRect)
        return;
    TextContext moved = *lastCtx_;
    const QFont font = *GhostLayout::textFont(moved, *services_.metrics);
    moved.caretRect->translate(services_.metrics->width(typed, font), 0);
    // The snapshot shown is on the drawn line already (no search while the key waits); kept, so
    // that the next key shifts on from here.
    place(remaining, moved, false);
}

} // namespace moxly
