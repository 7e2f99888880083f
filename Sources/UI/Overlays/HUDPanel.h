#pragma once
// The short notice's window on the main screen: fades in over 0.15 s, starts fading out (0.3 s)
// 1.3 s after it was shown, then orders out. A new notice takes the panel from whatever state it is
// in to a fresh notice with new content, size and timing.
#include "Core/Completion/Overlays.h"
#include "UI/Overlays/Fade.h"
#include "UI/Overlays/OverlayServices.h"

#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <memory>

namespace moxly {

class NoticeView;
class OverlayPanel;

class HUDPanel final : public HUD {
public:
    explicit HUDPanel(const OverlayServices& services);
    ~HUDPanel() override;

    void show(const QString& text, const QString& symbol) override;

    // Centred on the visible frame V, its lower edge at 18 % of V's height (y up).
    static QRectF frameFor(QSizeF size, const QRectF& visibleFrame);

    OverlayPanel& panel() { return *panel_; }
    NoticeView& view() { return *view_; }

    static constexpr double fadeInSeconds = 0.15;
    static constexpr int64_t hideAfterMs = 1300;
    static constexpr double fadeOutSeconds = 0.3;

private:
    OverlayServices services_;
    std::unique_ptr<OverlayPanel> panel_;
    NoticeView* view_;
    Fade fade_;
    TaskHandle hideWork_;
    uint64_t sequence_ = 0;
};

} // namespace moxly
