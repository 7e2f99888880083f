#include "UI/Design/KeyLegend.h"

#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace moxly {

bool KeyLegend::isMark(QChar c) { return !c.isLetterOrNumber() && !c.isSpace(); }

bool KeyLegend::isLoneMark(const QString& text)
{
    const qsizetype units = !text.isEmpty() && text.at(0).isHighSurrogate() ? 2 : 1;
    return !text.isEmpty() && text.size() == units && isMark(text.at(0));
}

QPainterPath KeyLegend::markPath(const QString& mark, const QFont& font, bool alone)
{
    QPainterPath glyph;
    glyph.addText(0, 0, font, mark);
    const QRectF ink = glyph.boundingRect();
    if (ink.isEmpty())
        return {};
    const qreal em = Typography::pixelSize(font);
    const bool accent = ink.center().y() < -QFontMetricsF(font).xHeight();
    const qreal minimum = alone && accent ? loneAccentInk : minimumInk;
    const qreal scale = std::max<qreal>(1, minimum * em / std::max(ink.width(), ink.height()));
    // Enlarged about its own middle: a mark keeps its place on the line (an accent high, a comma
    // low), which tells apart marks of one shape, such as a grave accent and a backslash.
    QTransform t;
    t.translate(ink.center().x(), ink.center().y());
    t.scale(scale, scale);
    t.translate(-ink.center().x(), -ink.center().y());
    return t.map(glyph);
}

std::vector<KeyLegend::Piece> KeyLegend::pieces(const QString& text, const QFont& font)
{
    const QFontMetricsF fm(font);
    const bool alone = isLoneMark(text);
    std::vector<Piece> out;
    QString word;
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        out.push_back({word, false, fm.horizontalAdvance(word)});
        word.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One code point (a surrogate pair stays whole).
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        i += n - 1;
        if (!isMark(one.at(0))) {
            word += one;
            continue;
        }
        endWord();
        const QRectF ink = markPath(one, font, alone).boundingRect();
        out.push_back({one, true, ink.width() + 2 * markGap});
    }
    endWord();
    return out;
}

QSizeF KeyLegend::size(const QString& text, const QFont& font)
{
    qreal width = 0;
    for (const Piece& p : pieces(text, font))
        width += p.width;
    return {width, QFontMetricsF(font).height()};
}

void KeyLegend::paint(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& ink)
{
    const QFontMetricsF fm(font);
    const std::vector<Piece> all = pieces(text, font);
    qreal width = 0;
    for (const Piece& p : all)
        width += p.width;
    // The line box centred in the rectangle.
    const qreal baseline = box.center().y() + (fm.ascent() - fm.descent()) / 2;
    const bool alone = isLoneMark(text);
    qreal x = box.center().x() - width / 2;
    painter.save();
    painter.setFont(font);
    painter.setPen(ink);
    for (const Piece& p : all) {
        if (p.mark) {
            const QPainterPath path = markPath(p.text, font, alone);
            const QRectF bounds = path.boundingRect();
            // In its place on the line, but never past the box's top or bottom.
            qreal y = baseline;
            if (y + bounds.top() < box.top())
                y = box.top() - bounds.top();
            else if (y + bounds.bottom() > box.bottom())
                y = box.bottom() - bounds.bottom();
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(x + p.width / 2 - bounds.center().x(), y);
            painter.fillPath(path, ink);
            painter.restore();
        } else {
            painter.drawText(QPointF(x, baseline), p.text);
        }
        x += p.width;
    }
    painter.restore();
}

} // namespace moxly
