#include "Core/SelfTest/SelfTest.h"
#include "Core/SelfTest/ToyTokenizer.h"
#include "TestSupport/QtPrinters.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>

namespace moxly {
namespace {

QStringList toyWords()
{
    return {QStringLiteral(" Hey"), QStringLiteral(" to"), QStringLiteral("ab"), QStringLiteral(" to"),
            QStringLiteral(" buy"), QStringLiteral(" "), QStringLiteral(u"é")};
}

TEST(SelfTestToyTokenizer, repeatedWordKeepsItsFirstId)
{
    SelfTest::ToyTokenizer toy(toyWords());
    EXPECT_EQ(toy.texts.size(), 6);
    EXPECT_EQ(toy.vocab.value(QStringLiteral(" to")), 1);
    EXPECT_EQ(toy.vocab.value(QStringLiteral(" buy")), 3);
    for (qsizetype i = 0; i < toy.texts.size(); ++i)
        EXPECT_EQ(toy.vocab.value(toy.texts.at(i)), i);
}

TEST(SelfTestToyTokenizer, unknownPiecesFallBackToCharactersThatKeepTheirIds)
{
    SelfTest::ToyTokenizer toy(toyWords());
    const TokenTable table = toy.table();
    // " zz" is no known piece: " " is, "z" becomes id 6 and keeps it.
    EXPECT_EQ(toy.encode(QStringLiteral(" to zz")), (std::vector<int32_t>{1, 4, 6, 6}));
    EXPECT_EQ(toy.encode(QStringLiteral("z")), (std::vector<int32_t>{6}));
    // A character of several code points is one new id; "é" (one code point) was known.
    EXPECT_EQ(toy.encode(QStringLiteral(u" 🇩🇪é")), (std::vector<int32_t>{4, 7, 5}));
    // The table was built before: the new characters are not in it.
    EXPECT_FALSE(table.hasToken(QStringLiteral("z")));
    EXPECT_EQ(table.vocabSize(), 6);
    EXPECT_EQ(toy.text(6), std::optional<std::string>("z"));
    EXPECT_EQ(toy.text(8), std::nullopt);
}

TEST(SelfTestToyTokenizer, idsSpellTheWholeText)
{
    SelfTest::ToyTokenizer toy(toyWords());
    for (const QString& s : {QStringLiteral("Total: $5"), QStringLiteral("Hello\n\n  x"), QStringLiteral(u"日本語 🎉!!"),
                             QStringLiteral(u"\u00A0nbsp\u2003em"), QStringLiteral("  "), QString()}) {
        QString spelled;
        for (int32_t id : toy.encode(s))
            spelled += toy.texts.at(id);
        EXPECT_EQ(spelled, s);
    }
}

std::string runLogic(std::optional<uint64_t> seed, bool* ok)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    *ok = SelfTest::logic(seed);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(SelfTestLogic, allChecksPassInFourSections)
{
    SelfTest::passed = 5;  // the mode starts its own count
    SelfTest::failed = 5;
    bool ok = false;
    const QString out = QString::fromStdString(runLogic(std::nullopt, &ok));
    EXPECT_TRUE(ok) << out.toStdString();
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^  PASS  "))).size(), 61);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^== "))),
              (QStringList{QStringLiteral("== token table"), QStringLiteral("== token healing plans"), QStringLiteral("== prompt"),
                           QStringLiteral("== stop & discard rules"), QStringLiteral("== summary: 61 passed, 0 failed")}));
    EXPECT_EQ(lines.last(), QStringLiteral("== summary: 61 passed, 0 failed"));
}

TEST(SelfTestLogic, randomTableRunPrintsItsSeedAndRepeatsWithIt)
{
    bool ok = false;
    const QString first = QString::fromStdString(runLogic(std::nullopt, &ok));
    const auto seedLine = QRegularExpression(QStringLiteral("^  seed (\\d+) \\(repeat this table with --selftest-logic --seed \\1\\)$"),
                                             QRegularExpression::MultilineOption)
                              .match(first);
    ASSERT_TRUE(seedLine.hasMatch()) << first.toStdString();
    const uint64_t seed = seedLine.captured(1).toULongLong();

    const QString again = QString::fromStdString(runLogic(seed, &ok));
    EXPECT_EQ(again, first);
    const QString other = QString::fromStdString(runLogic(seed + 1, &ok));
    EXPECT_NE(other, first);
}

} // namespace
} // namespace moxly
