#include "UI/Overlays/HUDPanel.h"

#include "Platform/Screens.h"
#include "UI/Design/Appearance.h"
#include "UI/Overlays/NoticeView.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Overlays/OverlayStyle.h"

namespace moxly {

HUDPanel::HUDPanel(const OverlayServices& services)
    : services_(services),
      panel_(std::make_unique<OverlayPanel>(services.screens)),
      view_(new NoticeView),
      fade_(*services.scheduler, [this](double a) { panel_->setAlpha(a); }, 0)
{
    panel_->setContent(view_);
}

HUDPanel::~HUDPanel() { hideWork_.cancel(); }

QRectF HUDPanel::frameFor(QSizeF size, const QRectF& v)
{
    return QRectF(v.x() + v.width() / 2 - size.width() * 0.5, v.y() + v.height() * 0.18, size.width(), size.height());
}

void HUDPanel::show(const QString& text, const QString& symbol)
{
    const uint64_t notice = ++sequence_;
    view_->setContent(text, symbol);
    const QSizeF size = view_->idealSize();
    const auto main = services_.screens->mainScreen();
    panel_->setShadow(OverlayStyle::shadow(Appearance::current()), QRectF(QPointF(0, 0), size), size.height() / 2);
    panel_->setFrame(frameFor(size, main ? main->visibleFrame : QRectF()));
    fade_.set(0);
    panel_->orderFront();
    fade_.animateTo(1, fadeInSeconds, Ease::inOut);
    hideWork_.cancel();
    hideWork_ = services_.scheduler->postAfter(hideAfterMs, [this, notice] {
        fade_.animateTo(0, fadeOutSeconds, Ease::inOut, [this, notice] {
            // Only the notice that started this fade-out may take the panel away.
            if (notice == sequence_)
                panel_->orderOut();
        });
    });
}

} // namespace moxly
