#pragma once
// One piece of text seen in a window (an element's text, or a recognised line) with its place on
// screen, and the rules that pick the pieces to show a model: those standing just above the focused
// field, nearest first, within a budget of characters. Frames are in top-left screen coordinates
// (origin at the upper-left corner of the primary screen, y downwards).
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace moxly {

struct TextBlock {
    QString text;
    std::optional<QRectF> frame;

    // The blocks that stand above the field, as indices into `blocks`, nearest first (by the gap
    // between the field's top and the block's bottom; equal gaps keep their order). A block stands
    // above when it has a frame higher than 0 that reaches right of field.left − hSlack, starts left
    // of field.right + hSlack, and ends no lower than vSlack below the field's top.
    static QList<qsizetype> above(const QList<TextBlock>& blocks, const QRectF& field, double hSlack, double vSlack);

    // Texts from the first on, while the remaining budget (in characters) is above 0; the text that
    // crosses the budget is still taken whole, later ones are not.
    static QStringList take(const QStringList& texts, qsizetype budget);
    // The same walking from the last text backwards; the taken texts keep their order.
    static QStringList tail(const QStringList& texts, qsizetype budget);

    static QStringList texts(const QList<TextBlock>& blocks);
    // s without white space and line breaks at both ends, as every block's text is kept.
    static QString trimmed(const QString& s);
};

} // namespace moxly
