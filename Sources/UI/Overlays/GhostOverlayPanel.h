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
    void show(const QString& text, const TextContext& ctx, bool fadeIn) override;
    void hide() override;
    void consumeOptimistically(const QString& typed, const QString& remaining) override;

    const std::optional<TextContext>& lastCtx() const { return lastCtx_; }
    const QString& lastText() const { return lastText_; }
    OverlayPanel& panel() { return *panel_; }
    GhostView& view() { return *view_; }
    const Fade& fade() const { return fade_; }

    static constexpr double fadeInSeconds = 0.05;

private:
    OverlayServices services_;
    std::unique_ptr<OverlayPanel> panel_;
    GhostView* view_;
    Fade fade_;
    bool visible_ = false;
    std::optional<TextContext> lastCtx_;
    QString lastText_;
};

} // namespace moxly
