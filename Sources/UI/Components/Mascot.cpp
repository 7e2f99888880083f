#include "UI/Components/Mascot.h"

#include "UI/Design/Assets.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Overhang.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Shadow.h"
#include "UI/Design/Theme.h"
#include "UI/Design/UiServices.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>

namespace moxly {

namespace {
constexpr qreal swayDegrees = 2.5;
constexpr qreal hopFraction = 0.12;
constexpr int64_t comeDownMs = 220;
} // namespace

Mascot::Mascot(const UiServices& services, qreal size, bool wag, QWidget* parent)
    : QWidget(parent), services_(services), size_(size), wag_(wag)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // Room for the hop's overshoot above, the rocking at the sides and the shadow below.
    const qreal s = size_;
    overhang_ = new Overhang(this, QMarginsF(0.2 * s, 0.3 * s, 0.2 * s, 0.25 * s));
    overhang_->setBehind([this](QPainter& p) { paintMascot(p); });
    sway_ = new Animator(this, 0, [this](double) { overhang_->update(); });
    hop_ = new Animator(this, 0, [this](double) { overhang_->update(); });
    appIcon_ = services_.assets->image(Assets::mascot, QSize(8, 8)).isNull();
}

QSize Mascot::sizeHint() const { return QSizeF(size_, size_).toSize(); }

qreal Mascot::rotation() const { return wag_ ? -swayDegrees + 2 * swayDegrees * sway_->value() : 0; }

qreal Mascot::lift() const { return hopFraction * size_ * hop_->value(); }

void Mascot::showEvent(QShowEvent*)
{
    // Each time it comes on screen it starts upright-left and rocks.
    sway_->jumpTo(0);
    hop_->jumpTo(0);
    if (wag_)
        sway_->animateTo(1, Curve::timed(1.3, Ease::inOut).repeatingReverse());
}

void Mascot::hideEvent(QHideEvent*)
{
    sway_->stop();
}

void Mascot::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void Mascot::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        hop();
    pressed_ = false;
    event->accept();
}

void Mascot::hop()
{
    hop_->animateTo(1, Curve::springy(0.25, 0.45));
    comeDown_.cancel();
    comeDown_ = deferFor(this, *services_.scheduler, comeDownMs, [this] { hop_->animateTo(0, Curve::springy(0.3, 0.6)); });
}

const QImage& Mascot::picture()
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size_, size_) * dpr).toSize();
    if (picture_.size() != pixels) {
        picture_ = services_.assets->image(Assets::mascot, pixels);
        appIcon_ = picture_.isNull();
        if (appIcon_)
            picture_ = services_.assets->appIcon(pixels);
        picture_.setDevicePixelRatio(dpr);
        pictureKey_ = qHashMulti(0x6d6173636f74ULL, pixels.width(), appIcon_, services_.assets->generation());
    }
    return picture_;
}

void Mascot::paintMascot(QPainter& p)
{
    const QImage& img = picture();
    const QRectF frame(0, 0, size_, size_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto place = [&](QPainter& painter) {
        painter.translate(0, -lift());
        painter.translate(size_ / 2, size_);
        painter.rotate(rotation());
        painter.translate(-size_ / 2, -size_);
    };
    p.save();
    p.translate(0, 0.04 * size_);
    place(p);
    Shadow::paintImage(p, img, frame, {Theme::opacity(Theme::bark(), 0.18), 0.08 * size_, {0, 0}}, pictureKey_);
    p.restore();
    p.save();
    place(p);
    p.drawImage(frame, img);
    p.restore();
}

} // namespace moxly
