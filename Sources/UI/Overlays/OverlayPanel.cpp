#include "UI/Overlays/OverlayPanel.h"

#include <QGuiApplication>
#include <QMarginsF>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace moxly {

// The tool-tip window type is the one no window manager takes charge of (on X11 an override-redirect
// window): never focused or activated by anyone, no taskbar entry, exactly where it is put, above
// the ordinary windows. The other flags say the same for platforms that ask.
OverlayPanel::OverlayPanel()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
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
    update();
}

void OverlayPanel::orderFront()
{
    show();
    raise();
}

void OverlayPanel::orderOut() { hide(); }

void OverlayPanel::paintEvent(QPaintEvent*)
{
    if (!shadow_ || !content_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Shadow::paintRoundedRect(p, shape_.translated(content_->pos()), radius_, *shadow_);
}

} // namespace moxly
