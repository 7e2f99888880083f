#include "UI/Components/BrandButton.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace moxly {

namespace {
constexpr qreal padX = 16, padY = 8, edgeDepth = 3, pressedScale = 0.98, symbolGap = 6;
QFont labelFont() { return Typography::rounded(13, QFont::Bold); }
// The symbol's square: the label's point size.
qreal symbolSide() { return SymbolIcon::boxSide(13); }
} // namespace

BrandButton::BrandButton(const QString& text, bool prominent, QWidget* parent)
    : QAbstractButton(parent), prominent_(prominent)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    animator_ = new Animator(this, 0, [this](double v) {
        press_ = v;
        update();
    });
    auto follow = [this] { animator_->animateTo(isDown() ? 1 : 0, Curve::springy(0.2, 0.6)); };
    connect(this, &QAbstractButton::pressed, this, follow);
    connect(this, &QAbstractButton::released, this, follow);
}

void BrandButton::setProminent(bool prominent)
{
    if (prominent == prominent_)
        return;
    prominent_ = prominent;
    updateGeometry();
    update();
}

void BrandButton::setSymbol(const QString& symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    updateGeometry();
    update();
}

void BrandButton::setDisabledOpacity(qreal opacity)
{
    disabledOpacity_ = opacity;
    update();
}

QSize BrandButton::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const qreal symbol = symbol_.isEmpty() ? 0 : symbolSide() + symbolGap;
    const qreal w = fm.horizontalAdvance(text()) + symbol + 2 * padX;
    const qreal h = fm.height() + 2 * padY + (prominent_ ? edgeDepth : 0);
    return QSizeF(std::ceil(w), std::ceil(h)).toSize();
}

BrandButton::Layout BrandButton::layout(QSizeF size, bool prominent, double depth)
{
    const qreal faceH = size.height() - (prominent ? edgeDepth : 0);
    const QRectF rest(0, 0, size.width(), faceH);
    if (!prominent)
        return {QRectF(), rest, 1 - (1 - pressedScale) * depth};
    // The edge stays 3 down; the face sinks onto it while pressed.
    return {rest.translated(0, edgeDepth), rest.translated(0, edgeDepth * depth), 1 - (1 - pressedScale) * depth};
}

QColor BrandButton::plainFill(ColorScheme) { return Theme::opacity(Theme::indigo(), 0.13); }

QColor BrandButton::ink(bool prominent, ColorScheme scheme) { return prominent ? QColor(Qt::white) : Theme::accentInk(scheme); }

void BrandButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        updateGeometry();
}

void BrandButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(disabledOpacity_);
    const ColorScheme scheme = Appearance::current();
    const Layout l = layout(size(), prominent_, press_);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(l.scale, l.scale);
    p.translate(-centre);
    if (prominent_) {
        Shapes::fillCapsule(p, l.edge, Theme::rgb(0.30, 0.24, 0.80));
        Shapes::fillCapsule(p, l.face, Shapes::brandGradient(l.face));
    } else {
        Shapes::fillCapsule(p, l.face, plainFill(scheme));
    }
    // The label rides with the face's resting place (its padding box), as the style lays it out.
    const QRectF labelBox(0, 0, width(), height() - (prominent_ ? edgeDepth : 0));
    const QColor ink = BrandButton::ink(prominent_, scheme);
    p.setFont(labelFont());
    p.setPen(ink);
    if (symbol_.isEmpty()) {
        p.drawText(labelBox, Qt::AlignCenter, text());
    } else {
        // Symbol and label centred together.
        const qreal side = symbolSide();
        const qreal textW = QFontMetricsF(labelFont()).horizontalAdvance(text());
        const qreal left = labelBox.center().x() - (side + symbolGap + textW) / 2;
        SymbolIcon::paint(p, QRectF(left, labelBox.center().y() - side / 2, side, side), symbol_, ink);
        p.drawText(QRectF(left + side + symbolGap, labelBox.top(), textW + 1, labelBox.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (hasFocus()) {
        Shapes::strokeCapsuleInside(p, l.face, Theme::opacity(ink, 0.7), 1.5);
    }
}

} // namespace moxly
