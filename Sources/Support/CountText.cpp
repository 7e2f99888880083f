#include "Support/CountText.h"

namespace moxly {

QString CountText::of(int64_t count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

QString CountText::article(const QString& text)
{
    const QString an = QStringLiteral("an"), a = QStringLiteral("a");
    if (text.isEmpty())
        return a;
    if (!text.at(0).isDigit())
        return QStringLiteral("aeioAEIO").contains(text.at(0)) ? an : a;
    // The whole part's digits, grouping commas skipped.
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
        else if (c != u',')
            break;
    }
    if (digits.startsWith(u'8'))
        return an; // eight, eighty, eight hundred, eight thousand …
    // Eleven and eighteen are read out as such when they lead a group of three digits: 11, 18,
    // 11,000, 18,500,000 (but 110 and 1,100 begin with "one").
    if (digits.size() % 3 == 2 && (digits.startsWith(QStringLiteral("11")) || digits.startsWith(QStringLiteral("18"))))
        return an;
    return a;
}

} // namespace moxly
