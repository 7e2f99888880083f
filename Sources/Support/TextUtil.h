#pragma once
// Text measured in characters as a user sees them (extended grapheme clusters), over QString's
// UTF-16. A "character" below is always one such cluster; offsets are UTF-16 code units.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace moxly {

class TextUtil {
public:
    // UTF-16 offsets of every character boundary, from 0 to s.size() inclusive.
    static QList<qsizetype> boundaries(const QString& s);
    static qsizetype characterCount(const QString& s);
    static QStringList characters(const QString& s);

    // The first / last n characters (all of s when shorter; empty for n <= 0).
    static QString prefix(const QString& s, qsizetype n);
    static QString suffix(const QString& s, qsizetype n);
    // s without its first / last n characters.
    static QString dropFirst(const QString& s, qsizetype n);
    static QString dropLast(const QString& s, qsizetype n);
    static QString firstCharacter(const QString& s);
    static QString lastCharacter(const QString& s);

    // UTF-16 offset where character number n starts (s.size() when n >= the count).
    static qsizetype utf16Offset(const QString& s, qsizetype n);
    // Number of characters that end at or before the UTF-16 offset.
    static qsizetype characterIndex(const QString& s, qsizetype utf16Offset);
    // The nearest character boundary at or before / at or after the UTF-16 offset.
    static qsizetype boundaryAtOrBefore(const QString& s, qsizetype utf16Offset);
    static qsizetype boundaryAtOrAfter(const QString& s, qsizetype utf16Offset);

    // Character classes of one character (the first character of c is judged; empty is none).
    // Letter: first code point alphabetic (letters and letter numbers). Number: first code point
    // has a numeric type. Whitespace: White_Space, line breaks included. Newline: a line break
    // (LF, CR, CR LF, VT, FF, NEL, LS, PS). Punctuation / symbol: general categories P / S.
    // Uppercase / lowercase: a single upper / lower-case code point, or a cased character that
    // upper- / lower-casing leaves unchanged.
    static bool isLetter(const QString& c);
    static bool isNumber(const QString& c);
    static bool isWhitespace(const QString& c);
    static bool isNewline(const QString& c);
    static bool isPunctuation(const QString& c);
    static bool isSymbol(const QString& c);
    static bool isUppercase(const QString& c);
    static bool isLowercase(const QString& c);
    static bool isLetterOrNumber(const QString& c) { return isLetter(c) || isNumber(c); }
    static bool isWhitespaceNotNewline(const QString& c) { return isWhitespace(c) && !isNewline(c); }

    // The same tests on single code points.
    static bool isLetter(char32_t u);
    static bool isNumber(char32_t u);
    static bool isWhitespace(char32_t u);
    static bool isNewline(char32_t u);
    static bool isPunctuation(char32_t u);
    static bool isSymbol(char32_t u);
    static char32_t firstCodePoint(const QString& s);

    // Removes characters matching pred from the start / end / both ends.
    using CharacterTest = std::function<bool(const QString&)>;
    static QString trimStart(const QString& s, const CharacterTest& pred);
    static QString trimEnd(const QString& s, const CharacterTest& pred);
    static QString trim(const QString& s, const CharacterTest& pred);
};

} // namespace moxly
