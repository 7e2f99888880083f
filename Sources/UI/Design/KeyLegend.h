#pragma once
// The legend of a key cap ("esc", "Alt+Tab", "`"): words in the cap's font; every other mark (the
// plus and arrow signs, punctuation such as a grave accent or a comma) as its glyph's outline,
// enlarged about its own middle until its ink is at least minimumInk of the font's size across or
// down, so it keeps its height on the line. At caption sizes a grave accent is otherwise a speck
// two pixels wide. An accent alone on its cap ("`": a mark above the x-height, which reads as a
// stray tick even so) is enlarged to loneAccentInk; a mark never reaches past the box it is drawn in.
//
//     const QSizeF legend = KeyLegend::size(text, font);
//     KeyLegend::paint(painter, capRect, text, font, ink);   // centred in the rectangle
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;
class QPainterPath;

namespace moxly {

class KeyLegend {
public:
    // The smallest ink of a mark, across or down, as a share of the font's pixel size.
    static constexpr qreal minimumInk = 0.55;
    static constexpr qreal loneAccentInk = 0.85;
    static constexpr qreal markGap = 1.5;

    // A run of the legend: a word drawn as text, or one mark drawn as a shape.
    struct Piece {
        QString text;
        bool mark = false;
        qreal width = 0;     // what it takes on the line
    };
    static std::vector<Piece> pieces(const QString& text, const QFont& font);
    // Whether a character is drawn as a mark (neither a letter, a digit nor a space).
    static bool isMark(QChar c);

    // The legend's size: its pieces' widths and the font's line height.
    static QSizeF size(const QString& text, const QFont& font);
    static void paint(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& ink);
    // A mark's outline at its enlarged size, on a baseline at y = 0; `alone`: the legend's only
    // character.
    static QPainterPath markPath(const QString& mark, const QFont& font, bool alone = false);
    // Whether the legend is one mark and nothing else.
    static bool isLoneMark(const QString& text);
};

} // namespace moxly
