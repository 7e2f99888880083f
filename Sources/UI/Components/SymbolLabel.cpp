#include "UI/Components/SymbolLabel.h"

#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace moxly {

namespace {
constexpr qreal gap = 6;
} // namespace

qreal SymbolLabel::symbolSide() const { return SymbolIcon::boxSide(font().pointSizeF() * logicalDpiY() / 72.0); }

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QWidget(parent), symbol_(symbol), text_(text), tone_(tone)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolLabel::setColor(const QColor& color)
{
    fixed_ = color;
    update();
}

void SymbolLabel::setTone(Tone tone)
{
    tone_ = tone;
    fixed_.reset();
    update();
}

void SymbolLabel::setReveal(double reveal)
{
    reveal_ = reveal;
    update();
}

QColor SymbolLabel::color() const { return fixed_ ? *fixed_ : ThemedLabel::toneColor(tone_); }

QSize SymbolLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    const qreal side = symbolSide();
    return QSizeF(std::ceil(side + gap + fm.horizontalAdvance(text_)) + 1, std::ceil(std::max(side, fm.height()))).toSize();
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    if (reveal_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    if (reveal_ != 1) {
        // Grows from (nearly) nothing about its centre as it fades in.
        const qreal scale = std::max(0.01, reveal_);
        p.translate(r.center());
        p.scale(scale, scale);
        p.translate(-r.center());
        p.setOpacity(std::clamp(reveal_, 0.0, 1.0));
    }
    const QColor ink = color();
    const qreal side = symbolSide();
    SymbolIcon::paint(p, QRectF(0, r.center().y() - side / 2, side, side), symbol_, ink);
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QRectF(side + gap, 0, r.width() - side - gap, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

} // namespace moxly
