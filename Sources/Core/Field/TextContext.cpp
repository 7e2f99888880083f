#include "Core/Field/TextContext.h"
#include <algorithm>

namespace moxly {

QString TextContext::restOfLine() const
{
    for (qsizetype i = 0; i < textAfter.size(); ++i) {
        const QChar c = textAfter.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return textAfter.left(i);
    }
    return textAfter;
}

QString TextContext::axFieldKey(int32_t pid, const AXElement& element)
{
    return QString::number(pid) + QLatin1Char('-') + QString::number(quint64(element.hash()));
}

QString TextContext::localFieldKey(quintptr identity)
{
    return QStringLiteral("local-") + QString::number(quint64(identity));
}

AXRange TextContext::rangeBefore(qint64 caret)
{
    if (caret < 1)
        return {0, 0};
    const qint64 start = caret >= maxTextBefore ? caret - maxTextBefore : 0;
    return {start, caret - start};
}

AXRange TextContext::rangeAfter(qint64 end, qint64 total)
{
    if (end >= total)
        return {std::max<qint64>(end, 0), 0};
    return {end, std::min(total - end, maxTextAfter)};
}

} // namespace moxly
