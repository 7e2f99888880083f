#include "UI/Components/Aurora.h"

#include "UI/Components/PawPattern.h"
#include "UI/Design/Appearance.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

namespace moxly {

Aurora::Aurora(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor Aurora::base(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? Theme::rgb(0.15, 0.115, 0.20) : Theme::rgb(1.0, 0.973, 0.925);
}

namespace {
void glow(QPainter& painter, QSizeF size, QPointF centre, qreal radius, QColor color)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, color);
    color.setAlpha(0);
    g.setColorAt(1, color);
    painter.fillRect(QRectF(QPointF(0, 0), size), g);
}
} // namespace

void Aurora::paint(QPainter& painter, QSizeF size, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QRectF all(QPointF(0, 0), size);
    painter.save();
    painter.fillRect(all, base(scheme));
    glow(painter, size, {0, 0}, 520, Theme::opacity(Theme::biscuit(), dark ? 0.16 : 0.32));
    glow(painter, size, {size.width(), 0}, 480, Theme::opacity(Theme::violet(), dark ? 0.20 : 0.13));
    glow(painter, size, {size.width(), size.height()}, 420, Theme::opacity(Theme::bubblegum(), dark ? 0.08 : 0.12));
    painter.setOpacity(dark ? 0.075 : 0.06);
    PawPattern::paint(painter, size, Theme::bark());
    painter.restore();
}

void Aurora::paintEvent(QPaintEvent* event)
{
    const ColorScheme scheme = Appearance::current();
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (cache_.size() != pixels || cache_.devicePixelRatio() != dpr || cachedScheme_ != scheme) {
        cache_ = QPixmap(pixels);
        cache_.setDevicePixelRatio(dpr);
        QPainter p(&cache_);
        paint(p, size(), scheme);
        cachedScheme_ = scheme;
    }
    QPainter painter(this);
    const QRect r = event->rect();
    painter.drawPixmap(r, cache_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
}

} // namespace moxly
