#include "UI/Components/SymbolButton.h"

#include "UI/Design/Shapes.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace moxly {

SymbolButton::SymbolButton(const QString& symbol, qreal pointSize, Tone tone, QWidget* parent)
    : QToolButton(parent), symbol_(symbol), pointSize_(pointSize), tone_(tone)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setPadding(qreal padding)
{
    padding_ = padding;
    updateGeometry();
    update();
}

qreal SymbolButton::symbolSide() const { return SymbolIcon::boxSide(pointSize_); }

QColor SymbolButton::color() const { return ThemedLabel::toneColor(tone_); }

QSize SymbolButton::sizeHint() const
{
    qreal w = symbolSide(), h = symbolSide();
    if (!text().isEmpty()) {
        const QFontMetricsF fm(font());
        w += gap + fm.horizontalAdvance(text());
        h = std::max(h, fm.height());
    }
    return QSizeF(std::ceil(w + 2 * padding_), std::ceil(h + 2 * padding_)).toSize();
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    const QColor ink = color();
    if (!isEnabled())
        p.setOpacity(0.45);
    else if (isDown())
        p.setOpacity(0.6);
    const qreal side = symbolSide();
    const qreal textW = text().isEmpty() ? 0 : gap + QFontMetricsF(font()).horizontalAdvance(text());
    // Symbol and text centred together.
    const qreal left = r.center().x() - (side + textW) / 2;
    SymbolIcon::paint(p, QRectF(left, r.center().y() - side / 2, side, side), symbol_, ink);
    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(ink);
        p.drawText(QRectF(left + side + gap, 0, textW - gap + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (hasFocus()) {
        p.setOpacity(1);
        Shapes::strokeCapsuleInside(p, r, Theme::opacity(Theme::accentInk(), 0.6), 1.5);
    }
}

} // namespace moxly
