#include "Support/TextUtil.h"

#include <gtest/gtest.h>

using namespace moxly;

namespace {
const QString family = QString::fromUtf8("👨‍👩‍👧");   // one character, 8 UTF-16 units
const QString flag = QString::fromUtf8("🇫🇷");               // regional-indicator pair
const QString eAcute = QString::fromUtf8("e\u0301");         // e + combining acute
}

TEST(TextUtil, CountsAndSlicesByCharacters)
{
    const QString s = QStringLiteral("a") + family + eAcute + QStringLiteral("\r\n") + flag + QStringLiteral("z");
    EXPECT_EQ(TextUtil::characterCount(s), 6);
    EXPECT_EQ(TextUtil::characters(s),
              (QStringList{QStringLiteral("a"), family, eAcute, QStringLiteral("\r\n"), flag, QStringLiteral("z")}));

    struct Case { qsizetype n; QString prefix, suffix; };
    const Case cases[] = {
        {0, QString(), QString()},
        {-1, QString(), QString()},
        {1, QStringLiteral("a"), QStringLiteral("z")},
        {2, QStringLiteral("a") + family, flag + QStringLiteral("z")},
        {3, QStringLiteral("a") + family + eAcute, QStringLiteral("\r\n") + flag + QStringLiteral("z")},
        {6, s, s},
        {99, s, s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextUtil::prefix(s, c.n), c.prefix) << c.n;
        EXPECT_EQ(TextUtil::suffix(s, c.n), c.suffix) << c.n;
        if (c.n >= 0) {
            EXPECT_EQ(TextUtil::dropFirst(s, c.n) , s.mid(c.prefix.size())) << c.n;
            EXPECT_EQ(TextUtil::dropLast(s, c.n), s.left(s.size() - c.suffix.size())) << c.n;
        }
    }
    EXPECT_EQ(TextUtil::firstCharacter(QString()), QString());
    EXPECT_EQ(TextUtil::lastCharacter(s), QStringLiteral("z"));
}

TEST(TextUtil, MapsBetweenCharactersAndUtf16Offsets)
{
    const QString s = QStringLiteral("a") + family + QStringLiteral("b"); // offsets 0,1,9,10
    EXPECT_EQ(TextUtil::boundaries(s), (QList<qsizetype>{0, 1, 9, 10}));
    EXPECT_EQ(TextUtil::utf16Offset(s, 2), 9);
    EXPECT_EQ(TextUtil::utf16Offset(s, 7), 10);
    EXPECT_EQ(TextUtil::characterIndex(s, 9), 2);
    EXPECT_EQ(TextUtil::characterIndex(s, 5), 1);   // inside the cluster
    EXPECT_EQ(TextUtil::boundaryAtOrBefore(s, 5), 1);
    EXPECT_EQ(TextUtil::boundaryAtOrAfter(s, 5), 9);
    EXPECT_EQ(TextUtil::boundaryAtOrAfter(s, 9), 9);
    EXPECT_EQ(TextUtil::boundaries(QString()), (QList<qsizetype>{0}));
}

TEST(TextUtil, CharacterClasses)
{
    struct Case { QString c; bool letter, number, space, newline, punct, symbol, upper, lower; };
    const Case cases[] = {
        {QStringLiteral("a"), true, false, false, false, false, false, false, true},
        {QStringLiteral("Ä"), true, false, false, false, false, false, true, false},
        {QString::fromUtf8("E\u0301"), true, false, false, false, false, false, true, false},
        {eAcute, true, false, false, false, false, false, false, true},
        {QString::fromUtf8("日"), true, false, false, false, false, false, false, false},
        {QString::fromUtf8("Ⅻ"), true, true, false, false, false, false, true, false},
        {QStringLiteral("7"), false, true, false, false, false, false, false, false},
        {QString::fromUtf8("½"), false, true, false, false, false, false, false, false},
        {QStringLiteral(" "), false, false, true, false, false, false, false, false},
        {QString::fromUtf8("\u00A0"), false, false, true, false, false, false, false, false},
        {QStringLiteral("\t"), false, false, true, false, false, false, false, false},
        {QStringLiteral("\n"), false, false, true, true, false, false, false, false},
        {QStringLiteral("\r\n"), false, false, true, true, false, false, false, false},
        {QString::fromUtf8("\u2028"), false, false, true, true, false, false, false, false},
        {QStringLiteral("."), false, false, false, false, true, false, false, false},
        {QString::fromUtf8("’"), false, false, false, false, true, false, false, false},
        {QString::fromUtf8("«"), false, false, false, false, true, false, false, false},
        {QStringLiteral("$"), false, false, false, false, false, true, false, false},
        {QStringLiteral("+"), false, false, false, false, false, true, false, false},
        {QString::fromUtf8("🎉"), false, false, false, false, false, true, false, false},
        {QString(), false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string n = c.c.toStdString();
        EXPECT_EQ(TextUtil::isLetter(c.c), c.letter) << n;
        EXPECT_EQ(TextUtil::isNumber(c.c), c.number) << n;
        EXPECT_EQ(TextUtil::isWhitespace(c.c), c.space) << n;
        EXPECT_EQ(TextUtil::isNewline(c.c), c.newline) << n;
        EXPECT_EQ(TextUtil::isPunctuation(c.c), c.punct) << n;
        EXPECT_EQ(TextUtil::isSymbol(c.c), c.symbol) << n;
        EXPECT_EQ(TextUtil::isUppercase(c.c), c.upper) << n;
        EXPECT_EQ(TextUtil::isLowercase(c.c), c.lower) << n;
    }
}

TEST(TextUtil, TrimsWholeCharacters)
{
    const QString s = QStringLiteral(" .") + eAcute + QStringLiteral("x!") + family;
    EXPECT_EQ(TextUtil::trim(s, [](const QString& c) { return !TextUtil::isLetter(c); }), eAcute + QStringLiteral("x"));
    EXPECT_EQ(TextUtil::trimStart(QStringLiteral("   "), [](const QString& c) { return TextUtil::isWhitespace(c); }), QString());
    EXPECT_EQ(TextUtil::trimEnd(QStringLiteral("ab  "), [](const QString& c) { return TextUtil::isWhitespace(c); }), QStringLiteral("ab"));
}
