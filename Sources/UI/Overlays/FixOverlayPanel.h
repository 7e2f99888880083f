#pragma once
// The fix card's window: builds the card for a fix, places it by the caret (or the field) and shows
// it, fading in only when it was hidden. Hiding is immediate.
#include "Core/Completion/Overlays.h"
#include "UI/Overlays/Fade.h"
#include "UI/Overlays/OverlayServices.h"

#include <memory>

namespace moxly {

class FixPill;
class OverlayPanel;

class FixOverlayPanel final : public FixOverlay {
public:
    explicit FixOverlayPanel(const OverlayServices& services);
    ~FixOverlayPanel() override;

    bool isVisible() const override { return visible_; }
    void show(const Fix& fix, const TextContext& ctx) override;
    void hide() override;

    OverlayPanel& panel() { return *panel_; }
    FixPill& pill() { return *pill_; }
    const Fade& fade() const { return fade_; }

    static constexpr double fadeInSeconds = 0.14;

private:
    OverlayServices services_;
    std::unique_ptr<OverlayPanel> panel_;
    FixPill* pill_;
    Fade fade_;
    bool visible_ = false;
};

} // namespace moxly
