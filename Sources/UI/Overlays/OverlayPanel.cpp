#include "UI/Overlays/OverlayPanel.h"

#include "Platform/Screens.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace moxly {

// The tool-tip window type is the one no window manager takes charge of (on X11 an override-redirect
// window): never focused or activated by anyone, no taskbar entry, exactly where it is put, above
// the ordinary windows. The other flags say the same for platforms that ask.
OverlayPanel::OverlayPanel(const Screens* screens)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      screens_(screens)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void OverlayPanel::setContent(QWidget* content)
{
    if (content == content_)
        return;
    delete content_;
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setAttribute(Qt::WA_TransparentForMouseEvents);
        content_->show();
    }
}

void OverlayPanel::setShadow(std::optional<ShadowStyle> style, const QRectF& shape, qreal radius)
{
    shadow_ = style;
    shape_ = shape;
    radius_ = radius;
    update();
}

QRect OverlayPanel::toQt(const QRectF& d, const QRect& primary)
{
    const double x = primary.x() + d.x();
    const double y = primary.y() + primary.height() - (d.y() + d.height());
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::ceil(d.width())), int(std::ceil(d.height())));
}

QRect OverlayPanel::primaryGeometry()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

void OverlayPanel::setFrame(const QRectF& designFrame)
{
    frame_ = designFrame;
    const QRect inner = toQt(designFrame, primaryGeometry());
    const QMarginsF bleed = shadow_ ? Shadow::bleed(*shadow_) : QMarginsF();
    const QMargins m(int(std::ceil(bleed.left())), int(std::ceil(bleed.top())), int(std::ceil(bleed.right())),
                     int(std::ceil(bleed.bottom())));
    setGeometry(inner.marginsAdded(m));
    if (content_)
        content_->setGeometry(QRect(QPoint(m.left(), m.top()), inner.size()));
    reshape();
    update();
}

void OverlayPanel::orderFront()
{
    show();
    raise();
}

void OverlayPanel::reshape()
{
    if (!screens_ || screens_->blendsTranslucentWindows()) {
        if (backdrop_.isValid()) {
            backdrop_ = QColor();
            clearMask();
        }
        return;
    }
    QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    if (content_)
        content_->render(&picture, content_->pos(), QRegion(), QWidget::DrawChildren);
    int most = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            most = std::max(most, qAlpha(line[x]));
    }
    // The kept pixels fully opaque, the others fully transparent: the mask takes the opaque ones.
    const int least = std::max(1, (most + 1) / 2);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qAlpha(line[x]) >= least ? 0xff000000u : 0u;
    }
    const QRegion shape(QBitmap::fromImage(picture.createAlphaMask()));
    // An empty mask would show the whole window: one pixel of the backdrop stands in.
    setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
    backdrop_ = colourBeneath();
}

QColor OverlayPanel::colourBeneath() const
{
    // The backdrop area, else the panel's content, on the screen that holds its middle.
    const QRect area = backdropArea_ ? toQt(*backdropArea_, primaryGeometry())
                                     : QRect(geometry().topLeft() + (content_ ? content_->pos() : QPoint()),
                                             content_ ? content_->size() : size());
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        return QColor(Qt::white);
    const QRect on = area.intersected(screen->geometry()).translated(-screen->geometry().topLeft());
    if (on.isEmpty())
        return QColor(Qt::white);
    return commonestColour(screen->grabWindow(0, on.x(), on.y(), on.width(), on.height()).toImage());
}

QColor OverlayPanel::commonestColour(const QImage& picture)
{
    if (picture.isNull())
        return QColor(Qt::white);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    QRgb best = qRgb(255, 255, 255);
    int most = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const int n = ++counts[line[x]];
            if (n > most) {
                most = n;
                best = line[x];
            }
        }
    }
    return QColor(best);
}

void OverlayPanel::orderOut() { hide(); }

void OverlayPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (backdrop_.isValid())
        p.fillRect(rect(), backdrop_);
    if (!shadow_ || !content_)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    Shadow::paintRoundedRect(p, shape_.translated(content_->pos()), radius_, *shadow_);
}

} // namespace moxly
