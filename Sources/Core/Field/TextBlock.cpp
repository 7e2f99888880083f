#include "Core/Field/TextBlock.h"
#include "Support/TextUtil.h"
#include <algorithm>

namespace moxly {

QList<qsizetype> TextBlock::above(const QList<TextBlock>& blocks, const QRectF& field, double hSlack, double vSlack)
{
    QList<qsizetype> chosen;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const std::optional<QRectF>& f = blocks[i].frame;
        if (f && f->height() > 0 && f->right() > field.left() - hSlack && f->left() < field.right() + hSlack
            && f->bottom() <= field.top() + vSlack)
            chosen.append(i);
    }
    std::stable_sort(chosen.begin(), chosen.end(), [&](qsizetype a, qsizetype b) {
        return field.top() - blocks[a].frame->bottom() < field.top() - blocks[b].frame->bottom();
    });
    return chosen;
}

QStringList TextBlock::take(const QStringList& texts, qsizetype budget)
{
    QStringList taken;
    for (const QString& text : texts) {
        if (budget <= 0)
            break;
        taken.append(text);
        budget -= TextUtil::characterCount(text);
    }
    return taken;
}

QStringList TextBlock::tail(const QStringList& texts, qsizetype budget)
{
    QStringList reversed(texts.rbegin(), texts.rend());
    QStringList taken = take(reversed, budget);
    std::reverse(taken.begin(), taken.end());
    return taken;
}

QStringList TextBlock::texts(const QList<TextBlock>& blocks)
{
    QStringList list;
    list.reserve(blocks.size());
    for (const TextBlock& b : blocks)
        list.append(b.text);
    return list;
}

QString TextBlock::trimmed(const QString& s)
{
    return TextUtil::trim(s, [](const QString& c) { return TextUtil::isWhitespace(c); });
}

} // namespace moxly
