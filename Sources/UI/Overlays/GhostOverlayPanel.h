#pragma once
// The ghost text's window: lays the suggestion out for each snapshot, moves the one panel there and
// shows it, fading in only on a suggestion's first showing.
#include "Core/Completion/Overlays.h"
#include "UI/Overlays/Fade.h"
#include "UI/Overlays/OverlayServices.h"

#include <memory>
#include <optional>

namespace moxly {

class GhostView;
class OverlayPanel;

class GhostOverlayPanel final : public GhostOverlay {
public:
    explicit GhostOverlayPanel(const OverlayServices& services);
    ~GhostOverlayPanel() override;

    bool isVisible() const override { return visible_; }
    // The ghost goes on the line where the field shows the text before the caret, which is not
    // always where the field's caret box says (TextLineFinder).
    void show(const QString& text, const TextContext& reported, bool fadeIn) override;
    void hide() override;
    void consumeOptimistically(const QString& typed, const QString& remaining) override;

    const std::optional<TextContext>& lastCtx() const { return lastCtx_; }
    const QString& lastText() const { return lastText_; }
    OverlayPanel& panel() { return *panel_; }
    GhostView& view() { return *view_; }
    const Fade& fade() const { return fade_; }

    static constexpr double fadeInSeconds = 0.05;
    // How far inside the field's frame its own background is read (clear of borders and focus
    // rings).
    static constexpr double backdropInset = 4;

    // Where the background behind a ghost at `ghostFrame` is read when the desktop does not blend
    // (design coordinates): the part of the ghost's frame inside the field, kept clear of the
    // field's borders and of the caret and the text before it; the field's inside when the ghost
    // lies outside it; nothing without a field frame.
    static std::optional<QRectF> backdropArea(const QRectF& ghostFrame, const TextContext& ctx);

private:
    // Lays `text` out at `ctx`'s caret box as it is, and shows it.
    void place(const QString& text, const TextContext& ctx, bool fadeIn);
    // `ctx` with its caret box moved onto the line the screen shows its text on.
    TextContext onDrawnLine(const TextContext& ctx);

    OverlayServices services_;
    std::unique_ptr<OverlayPanel> panel_;
    GhostView* view_;
    Fade fade_;
    bool visible_ = false;
    std::optional<TextContext> lastCtx_;
    QString lastText_;
    // The line the text was searched on last (its field, its reported top on the screen and the
    // line breaks before the caret), and how far down from its reported place it was found.
    struct Line {
        QString fieldKey;
        int reportedTop = 0;
        qsizetype breaks = 0;
        bool operator==(const Line&) const = default;
    };
    struct SearchedLine {
        Line key;
        int down = 0;
    };
    std::optional<SearchedLine> lastLine_;
};

} // namespace moxly
