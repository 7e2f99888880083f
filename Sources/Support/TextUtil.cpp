#include "Support/TextUtil.h"

#include <QTextBoundaryFinder>

namespace moxly {

QList<qsizetype> TextUtil::boundaries(const QString& s)
{
    QList<qsizetype> result;
    result.reserve(s.size() + 1);
    result.append(0);
    if (s.isEmpty())
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    while (finder.toNextBoundary() > 0)
        result.append(finder.position());
    if (result.last() != s.size())
        result.append(s.size());
    return result;
}

qsizetype TextUtil::characterCount(const QString& s)
{
    if (s.isEmpty())
        return 0;
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QStringList TextUtil::characters(const QString& s)
{
    QStringList out;
    const auto b = boundaries(s);
    for (qsizetype i = 0; i + 1 < b.size(); ++i)
        out.append(s.mid(b[i], b[i + 1] - b[i]));
    return out;
}

qsizetype TextUtil::utf16Offset(const QString& s, qsizetype n)
{
    if (n <= 0 || s.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype pos = 0;
    for (qsizetype i = 0; i < n; ++i) {
        pos = finder.toNextBoundary();
        if (pos < 0 || pos >= s.size())
            return s.size();
    }
    return pos;
}

// UTF-16 offset where the last n characters begin.
static qsizetype suffixOffset(const QString& s, qsizetype n)
{
    if (n <= 0 || s.isEmpty())
        return s.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toEnd();
    qsizetype pos = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        pos = finder.toPreviousBoundary();
        if (pos <= 0)
            return 0;
    }
    return pos;
}

QString TextUtil::prefix(const QString& s, qsizetype n) { return s.left(utf16Offset(s, n)); }
QString TextUtil::suffix(const QString& s, qsizetype n) { return s.mid(suffixOffset(s, n)); }
QString TextUtil::dropFirst(const QString& s, qsizetype n) { return s.mid(utf16Offset(s, n)); }
QString TextUtil::dropLast(const QString& s, qsizetype n) { return s.left(suffixOffset(s, n)); }
QString TextUtil::firstCharacter(const QString& s) { return prefix(s, 1); }
QString TextUtil::lastCharacter(const QString& s) { return suffix(s, 1); }

qsizetype TextUtil::characterIndex(const QString& s, qsizetype offset)
{
    if (offset <= 0 || s.isEmpty())
        return 0;
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    for (;;) {
        const qsizetype pos = finder.toNextBoundary();
        if (pos < 0 || pos > offset)
            return count;
        ++count;
        if (pos == offset || pos >= s.size())
            return count;
    }
}

// The boundary at offset, or the nearest one before (forward = false) or after it.
static qsizetype nearestBoundary(const QString& s, qsizetype offset, bool forward)
{
    if (offset <= 0 || s.isEmpty())
        return 0;
    if (offset >= s.size())
        return s.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(offset);
    if (finder.isAtBoundary())
        return offset;
    const qsizetype found = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return found < 0 ? (forward ? s.size() : 0) : found;
}

qsizetype TextUtil::boundaryAtOrBefore(const QString& s, qsizetype offset) { return nearestBoundary(s, offset, false); }
qsizetype TextUtil::boundaryAtOrAfter(const QString& s, qsizetype offset) { return nearestBoundary(s, offset, true); }

char32_t TextUtil::firstCodePoint(const QString& s)
{
    if (s.isEmpty())
        return 0;
    const QChar c = s.at(0);
    if (c.isHighSurrogate() && s.size() > 1 && s.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(1));
    return c.unicode();
}

bool TextUtil::isLetter(char32_t u)
{
    return QChar::isLetter(u) || QChar::category(u) == QChar::Number_Letter;
}

bool TextUtil::isNumber(char32_t u) { return QChar::isNumber(u); }

bool TextUtil::isWhitespace(char32_t u) { return QChar::isSpace(u); }

bool TextUtil::isNewline(char32_t u)
{
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool TextUtil::isPunctuation(char32_t u) { return QChar::isPunct(u); }

bool TextUtil::isSymbol(char32_t u) { return QChar::isSymbol(u); }

bool TextUtil::isLetter(const QString& c) { return !c.isEmpty() && isLetter(firstCodePoint(c)); }
bool TextUtil::isNumber(const QString& c) { return !c.isEmpty() && isNumber(firstCodePoint(c)); }
bool TextUtil::isWhitespace(const QString& c) { return !c.isEmpty() && isWhitespace(firstCodePoint(c)); }
bool TextUtil::isNewline(const QString& c) { return !c.isEmpty() && isNewline(firstCodePoint(c)); }
bool TextUtil::isPunctuation(const QString& c) { return !c.isEmpty() && isPunctuation(firstCodePoint(c)); }
bool TextUtil::isSymbol(const QString& c) { return !c.isEmpty() && isSymbol(firstCodePoint(c)); }

namespace {
// The first character of s, and whether it is a single code point.
QString firstCluster(const QString& s, bool* single)
{
    const QString c = TextUtil::firstCharacter(s);
    const char32_t u = TextUtil::firstCodePoint(c);
    *single = c.size() == (QChar::requiresSurrogates(u) ? 2 : 1);
    return c;
}
} // namespace

namespace {
// A single upper- (lower-) case code point, or a cased character that upper- (lower-) casing keeps.
bool hasCase(const QString& s, bool upper)
{
    bool single = false;
    const QString c = firstCluster(s, &single);
    if (c.isEmpty())
        return false;
    const char32_t u = TextUtil::firstCodePoint(c);
    if (single && (upper ? QChar::isUpper(u) : QChar::isLower(u)))
        return true;
    const QString same = upper ? c.toUpper() : c.toLower();
    const QString other = upper ? c.toLower() : c.toUpper();
    return same == c && other != c;
}
} // namespace

bool TextUtil::isUppercase(const QString& s) { return hasCase(s, true); }
bool TextUtil::isLowercase(const QString& s) { return hasCase(s, false); }

QString TextUtil::trimStart(const QString& s, const CharacterTest& pred)
{
    const auto b = boundaries(s);
    qsizetype i = 0;
    while (i + 1 < b.size() && pred(s.mid(b[i], b[i + 1] - b[i])))
        ++i;
    return s.mid(b[i]);
}

QString TextUtil::trimEnd(const QString& s, const CharacterTest& pred)
{
    const auto b = boundaries(s);
    qsizetype i = b.size() - 1;
    while (i > 0 && pred(s.mid(b[i - 1], b[i] - b[i - 1])))
        --i;
    return s.left(b[i]);
}

QString TextUtil::trim(const QString& s, const CharacterTest& pred) { return trimEnd(trimStart(s, pred), pred); }

} // namespace moxly
