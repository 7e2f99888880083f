#include "Platform/HunspellSpellChecker.h"
#include "Platform/HunspellWordIndex.h"
#include "Platform/Sim/FakeSpellChecker.h"

#include "TestSupport/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

using namespace moxly;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A tiny dictionary in the Hunspell format: suffixes with conditions and stripping, a prefix
// that combines with them, and the flags that keep words out of completions.
const char* kAff = R"(SET UTF-8
TRY esianrtolcdugmfphbyvkw
NEEDAFFIX z
NOSUGGEST !
FORBIDDENWORD X
ONLYINCOMPOUND c

PFX U Y 1
PFX U   0     un         .

SFX D Y 4
SFX D   0     d          e
SFX D   y     ied        [^aeiou]y
SFX D   0     ed         [^ey]
SFX D   0     ed         [aeiou]y

SFX S Y 2
SFX S   0     es         [sxzh]
SFX S   0     s          [^sxzh]

SFX M N 1
SFX M   0     's         .
)";

const char* kDic = R"(9
do/U
tie/DUS
try/D
play/DS
box/S
Paris/M
zork/zD
damn/!
qux/X
)";

void writeFile(const QString& path, const char* text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

struct SmallDictionary {
    test::TempDir dir;
    SmallDictionary(const QString& name = QStringLiteral("xx_XX"))
    {
        writeFile(dir.file(name + ".aff"), kAff);
        writeFile(dir.file(name + ".dic"), kDic);
    }
};

} // namespace

TEST(HunspellWordIndex, ExpandsAffixRulesAndLeavesOutMarkedStems)
{
    SmallDictionary dict;
    auto index = HunspellWordIndex::build(dict.dir.file("xx_XX.aff"), dict.dir.file("xx_XX.dic"));
    ASSERT_TRUE(index);
    QStringList all;
    for (const char* p : {"b", "d", "p", "q", "t", "u", "z"})
        all += index->complete(QString::fromLatin1(p), -1);
    all.sort();
    EXPECT_THAT(all, ElementsAre("Paris", "Paris's", "box", "boxes", "do", "play", "played", "plays", "tie", "tied",
                                 "ties", "tried", "try", "undo", "untie", "untied", "unties", "zorked"))
        << all.join(u',').toStdString();
    EXPECT_EQ(index->size(), all.size());
}

TEST(HunspellWordIndex, HostileAffixFilesMakeBoundedForms)
{
    // One stem naming a suffix and a cross-product prefix 2000 times each; then a suffix and a
    // prefix of 300 rules each, whose cross products would make 90 000 forms of one stem.
    QByteArray aff = "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\nPFX P Y 1\nPFX P 0 re .\n";
    QByteArray dic = "2\nword/" + QByteArray(2000, 'S') + QByteArray(2000, 'P') + "\nbig/TQ\n";
    aff += "SFX T Y 300\n";
    for (int i = 0; i < 300; ++i)
        aff += "SFX T 0 s" + QByteArray::number(i) + " .\n";
    aff += "PFX Q Y 300\n";
    for (int i = 0; i < 300; ++i)
        aff += "PFX Q 0 p" + QByteArray::number(i) + " .\n";
    test::TempDir dir;
    writeFile(dir.file("h.aff"), aff.constData());
    writeFile(dir.file("h.dic"), dic.constData());
    auto index = HunspellWordIndex::build(dir.file("h.aff"), dir.file("h.dic"));
    ASSERT_TRUE(index);
    EXPECT_THAT(index->complete(QStringLiteral("wor"), -1), ElementsAre("word", "words"));
    EXPECT_THAT(index->complete(QStringLiteral("rewor"), -1), ElementsAre("reword", "rewords"));
    EXPECT_LE(index->size(), 4 + 1 + 5000) << "the forms of one stem are capped";
    EXPECT_GT(index->size(), 4 + 600);
}

TEST(HunspellWordIndex, OrdersShortestFirstAndHonoursTheLimit)
{
    SmallDictionary dict;
    auto index = HunspellWordIndex::build(dict.dir.file("xx_XX.aff"), dict.dir.file("xx_XX.dic"));
    ASSERT_TRUE(index);
    EXPECT_THAT(index->complete(QStringLiteral("unti"), -1), ElementsAre("untie", "untied", "unties"));
    EXPECT_THAT(index->complete(QStringLiteral("unti"), 1), ElementsAre("untie"));
    EXPECT_THAT(index->complete(QStringLiteral("PAR"), -1), ElementsAre("Paris", "Paris's"));
    EXPECT_THAT(index->complete(QStringLiteral("tie"), -1), ElementsAre("tied", "ties"));
    EXPECT_THAT(index->complete(QString(), -1), IsEmpty());
    EXPECT_FALSE(HunspellWordIndex::build(dict.dir.file("missing.aff"), dict.dir.file("xx_XX.dic")));
}

TEST(HunspellSpellChecker, ChecksGuessesCompletesAndIgnores)
{
    SmallDictionary dict;
    HunspellSpellChecker spell({dict.dir.path()});
    EXPECT_EQ(spell.availableLanguages(), QStringList{"xx_XX"});
    EXPECT_EQ(spell.language(), "xx_XX");

    struct Case {
        const char* text;
        bool known;
    } cases[] = {
        {"tied", true},    {"tyed", false},  {"Tied", true},      {"TIED", true},   {"tied,", true},
        {"(untie)", true}, {"box tie", true}, {"box tye", false}, {"", true},       {"  ", true},
        {"qux", false},    {"zork", false},  {"zorked", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spell.check(QString::fromUtf8(c.text)), c.known) << c.text;

    EXPECT_THAT(spell.guesses(QStringLiteral("tied")), IsEmpty());
    EXPECT_TRUE(spell.guesses(QStringLiteral("tyed")).contains(QStringLiteral("tied")));

    // Nothing has asked for the index yet: "not ready" is not "no completions".
    EXPECT_EQ(spell.completionsIfReady(QStringLiteral("unti")), std::nullopt);
    EXPECT_THAT(spell.completions(QStringLiteral("unti")), IsEmpty());
    ASSERT_TRUE(spell.waitForIndex(QString(), 10000));
    EXPECT_EQ(spell.completionsIfReady(QStringLiteral("xyz")), QStringList());
    EXPECT_THAT(spell.completions(QStringLiteral("unti")), ElementsAre("untie", "untied", "unties"));
    EXPECT_THAT(spell.completions(QStringLiteral("Unti")), ElementsAre("Untie", "Untied", "Unties"));
    EXPECT_THAT(spell.completions(QStringLiteral("UNTI"), QString(), 2), ElementsAre("UNTIE", "UNTIED"));
    EXPECT_THAT(spell.completions(QStringLiteral("xyz")), IsEmpty());

    // An ignored lower-case word covers its capitalised forms; a capitalised one only itself.
    spell.ignoreWord(QStringLiteral("moxly"));
    spell.ignoreWord(QStringLiteral("Quorum"));
    for (const char* w : {"moxly", "Moxly", "MOXLY", "Quorum", "QUORUM"})
        EXPECT_TRUE(spell.check(QString::fromLatin1(w))) << w;
    for (const char* w : {"mOxly", "quorum"})
        EXPECT_FALSE(spell.check(QString::fromLatin1(w))) << w;
}

TEST(HunspellSpellChecker, ResolvesLanguagesAndSurvivesMissingDictionaries)
{
    SmallDictionary en(QStringLiteral("en_GB"));
    writeFile(en.dir.file("de_DE.aff"), kAff);
    writeFile(en.dir.file("de_DE.dic"), "1\nhaus\n");
    writeFile(en.dir.file("fr_FR.dic"), "1\nmaison\n"); // no .aff: not a dictionary
    HunspellSpellChecker spell({en.dir.path(), QStringLiteral("/nonexistent")}, QStringLiteral("en"));
    EXPECT_EQ(spell.availableLanguages(), (QStringList{"de_DE", "en_GB"}));
    EXPECT_EQ(spell.language(), "en_GB");
    EXPECT_TRUE(spell.check(QStringLiteral("haus"), QStringLiteral("de")));
    EXPECT_FALSE(spell.check(QStringLiteral("haus"), QStringLiteral("en")));
    EXPECT_FALSE(spell.check(QStringLiteral("haus"), QStringLiteral("fr"))); // falls back to en_GB
    spell.setLanguage(QStringLiteral("de"));
    EXPECT_TRUE(spell.check(QStringLiteral("haus")));

    HunspellSpellChecker none({QStringLiteral("/nonexistent")});
    EXPECT_THAT(none.availableLanguages(), IsEmpty());
    EXPECT_TRUE(none.check(QStringLiteral("anything")));
    EXPECT_THAT(none.guesses(QStringLiteral("anything")), IsEmpty());
    EXPECT_THAT(none.completions(QStringLiteral("any")), IsEmpty());
}

TEST(SpellChecker, ResolveLanguageAndMatchCase)
{
    const QStringList langs{"de_DE", "en_GB", "en_US"};
    EXPECT_EQ(SpellChecker::resolveLanguage("en_US", langs, "de_DE"), "en_US");
    EXPECT_EQ(SpellChecker::resolveLanguage("en", langs, "de_DE"), "en_GB");
    EXPECT_EQ(SpellChecker::resolveLanguage("fr", langs, "de_DE"), "de_DE");
    EXPECT_EQ(SpellChecker::resolveLanguage("", langs, "de_DE"), "de_DE");

    EXPECT_EQ(SpellChecker::matchCase("hello", "he"), "hello");
    EXPECT_EQ(SpellChecker::matchCase("hello", "He"), "Hello");
    EXPECT_EQ(SpellChecker::matchCase("hello", "HE"), "HELLO");
    EXPECT_EQ(SpellChecker::matchCase("hello", "H"), "Hello");
    EXPECT_EQ(SpellChecker::matchCase("NASA", "na"), "NASA");
}

TEST(FakeSpellChecker, ScriptsWordsGuessesAndCompletions)
{
    FakeSpellChecker spell({"hello", "help", "helpful"}, {"en_US", "de_DE"});
    spell.addWords({"haus"}, "de_DE");
    spell.setGuesses("helo", {"hello", "help"});
    spell.setCompletions("wor", {"world"});

    EXPECT_TRUE(spell.check("Hello"));
    EXPECT_FALSE(spell.check("helo"));
    EXPECT_FALSE(spell.check("haus"));
    EXPECT_TRUE(spell.check("haus", "de"));
    EXPECT_EQ(spell.checkedLanguages(), (QStringList{"en_US", "en_US", "en_US", "de_DE"}));
    EXPECT_THAT(spell.guesses("helo"), ElementsAre("hello", "help"));
    EXPECT_THAT(spell.completions("Hel"), ElementsAre("Help", "Hello", "Helpful"));
    EXPECT_THAT(spell.completions("help"), ElementsAre("helpful"));
    EXPECT_THAT(spell.completions("wor"), ElementsAre("world"));
    spell.ignoreWord("moxly");
    EXPECT_TRUE(spell.check("Moxly"));
    EXPECT_EQ(spell.ignoredWords(), QStringList{"moxly"});
}

TEST(HunspellSpellChecker, RealEnglishDictionary)
{
    HunspellSpellChecker spell;
    if (!spell.availableLanguages().contains(QStringLiteral("en_US")))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    EXPECT_EQ(SpellChecker::resolveLanguage("en", spell.availableLanguages(), QString()).left(3), "en_");
    for (const char* w : {"receive", "Paris", "don't", "don’t", "e-mail", "2024", "Hello,"})
        EXPECT_TRUE(spell.check(QString::fromUtf8(w), "en_US")) << w;
    for (const char* w : {"recieve", "teh", "paris"})
        EXPECT_FALSE(spell.check(QString::fromUtf8(w), "en_US")) << w;
    EXPECT_EQ(spell.guesses("recieve", "en_US").value(0), "receive");

    ASSERT_TRUE(spell.waitForIndex("en_US", 60000));
    const QStringList completions = spell.completions("recei", "en_US", -1);
    for (const char* w : {"receive", "received", "receiver", "receives", "receiving", "receipt"})
        EXPECT_TRUE(completions.contains(QString::fromLatin1(w))) << w;
    EXPECT_EQ(spell.completions("recei", "en_US", 1), QStringList{"receipt"});
    EXPECT_THAT(spell.completions("qxzv", "en_US"), IsEmpty());
    // Words the dictionary never suggests stay out of completions.
    EXPECT_FALSE(spell.completions("bullshi", "en_US", -1).contains(QStringLiteral("bullshit")));
}
