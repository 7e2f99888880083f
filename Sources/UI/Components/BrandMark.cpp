#include "UI/Components/BrandMark.h"

#include "UI/Design/Assets.h"
#include "UI/Design/Overhang.h"
#include "UI/Design/Shadow.h"
#include "UI/Design/Theme.h"
#include "UI/Design/UiServices.h"

#include <QPainter>

namespace moxly {

BrandMark::BrandMark(const UiServices& services, qreal size, QWidget* parent)
    : QWidget(parent), services_(services), size_(size)
{
    setFixedSize(sizeHint());
    const ShadowStyle glow{Theme::opacity(Theme::indigo(), 0.35), 0.2 * size, {0, 0.08 * size}};
    auto* overhang = new Overhang(this, Shadow::bleed(glow));
    overhang->setBehind([this, glow](QPainter& p) {
        const qreal dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size_, size_) * dpr).toSize();
        if (icon_.size() != pixels) {
            icon_ = services_.assets->appIcon(pixels);
            icon_.setDevicePixelRatio(dpr);
        }
        const QRectF frame(0, 0, size_, size_);
        Shadow::paintImage(p, icon_, frame, glow, qHashMulti(0x6272616e64ULL, pixels.width(), services_.assets->generation()));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(frame, icon_);
    });
}

QSize BrandMark::sizeHint() const { return QSizeF(size_, size_).toSize(); }

} // namespace moxly
