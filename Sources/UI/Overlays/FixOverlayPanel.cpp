#include "UI/Overlays/FixOverlayPanel.h"

#include "Core/Settings/Settings.h"
#include "UI/Design/Appearance.h"
#include "UI/Overlays/FixPill.h"
#include "UI/Overlays/FixPlacement.h"
#include "UI/Overlays/KeyHint.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Overlays/OverlayStyle.h"

namespace moxly {

FixOverlayPanel::FixOverlayPanel(const OverlayServices& services)
    : services_(services),
      panel_(std::make_unique<OverlayPanel>(services.screens)),
      pill_(new FixPill(Fix{}, QString())),
      fade_(*services.scheduler, [this](double a) { panel_->setAlpha(a); }, 1)
{
    panel_->setContent(pill_);
}

FixOverlayPanel::~FixOverlayPanel() = default;

void FixOverlayPanel::show(const Fix& fix, const TextContext& ctx)
{
    pill_->setFix(fix);
    pill_->setHint(KeyHint::text(services_.settings->acceptWordShortcut()));
    const auto frame = FixPlacement::frame(pill_->idealSize(), ctx, *services_.screens);
    if (!frame) {
        hide();
        return;
    }
    panel_->setShadow(OverlayStyle::shadow(Appearance::current()), pill_->cardRect(), pill_->cornerRadius());
    panel_->setFrame(*frame);
    if (visible_) {
        // A card replaced while showing does not fade.
        fade_.set(1);
        return;
    }
    fade_.set(0);
    if (services_.shownChanged)
        services_.shownChanged(true);
    panel_->orderFront();
    visible_ = true;
    fade_.animateTo(1, fadeInSeconds, Ease::out);
}

void FixOverlayPanel::hide()
{
    if (!visible_)
        return;
    visible_ = false;
    fade_.set(1);
    panel_->orderOut();
    if (services_.shownChanged)
        services_.shownChanged(false);
}

} // namespace moxly
