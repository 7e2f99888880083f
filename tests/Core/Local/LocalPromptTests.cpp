#include "Core/Local/LocalPrompt.h"

#include "Support/TextUtil.h"

#include <gtest/gtest.h>

using namespace moxly;

namespace {

std::optional<QString> none() { return std::nullopt; }

} // namespace

TEST(LocalPrompt, HeaderLines)
{
    const struct {
        const char* name;
        QString app;
        std::optional<QString> bundleID;
        std::optional<QString> title;
        QStringList terms;
        std::optional<QString> after;
        QString expected;
    } cases[] = {
        {"generic", "Notes", none(), none(), {}, none(), "App: Notes\n\n"},
        {"window title", "Notes", none(), QString("Todo"), {}, none(), "App: Notes\nWindow: Todo\n\n"},
        {"mail subject", "Mail", QString("com.apple.mail"), QString("Lunch?\nplans"), {}, none(),
         "App: Mail\nSubject: Lunch? plans\n\n"},
        {"other bundle", "Mail", QString("com.example.mail"), QString("Hi"), {}, none(), "App: Mail\nWindow: Hi\n\n"},
        {"blank title", "Notes", none(), QString("   \t "), {}, none(), "App: Notes\n\n"},
        {"crlf title", "Notes", none(), QString("a\r\nb"), {}, none(), "App: Notes\nWindow: a  b\n\n"},
        {"empty app", "", none(), none(), {}, none(), "App: \n\n"},
        {"app trimmed", "  \tNotes \t", none(), none(), {}, none(), "App: Notes\n\n"},
        {"one term", "Notes", none(), QString("x"), {"Ivo"}, none(), "App: Notes\nWindow: x\n\n"},
        {"two terms", "Notes", none(), QString("x"), {"Ivo", "Bix"}, none(),
         "App: Notes\nWindow: x\nNames: Ivo, Bix\n\n"},
        {"seven terms", "Notes", none(), none(), {"a", "b", "c", "d", "e", "f", "g"}, none(),
         "App: Notes\nNames: a, b, c, d, e, f\n\n"},
        {"empty term among first six", "Notes", none(), none(), {"a", " ", "c", "d", "e", "f", "g"}, none(),
         "App: Notes\nNames: a, c, d, e, f\n\n"},
        {"two terms, one empty", "Notes", none(), none(), {"Ivo", ""}, none(), "App: Notes\n\n"},
        {"following text", "Notes", none(), none(), {}, QString("  and more\t"),
         "App: Notes\nFollowing text (do not repeat): and more\n\n"},
        {"blank following text", "Notes", none(), none(), {}, QString(" \t"), "App: Notes\n\n"},
        {"all lines", "Mail", QString("com.apple.mail"), QString("Re: plans"), {"Ivo", "Bix"}, QString("x"),
         "App: Mail\nSubject: Re: plans\nNames: Ivo, Bix\nFollowing text (do not repeat): x\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalPrompt::header(c.app, c.bundleID, c.title, c.terms, c.after), c.expected) << c.name;
}

TEST(LocalPrompt, HeaderValuesAreCutInCharacters)
{
    const QString longName = QString(30, 'n');
    const QString header = LocalPrompt::header(QString(50, 'a'), none(), QString(90, 't'),
                                               {longName, "Bix"}, QString(130, 'f'));
    EXPECT_EQ(header, "App: " + QString(40, 'a') + "\nWindow: " + QString(80, 't') + "\nNames: " + QString(24, 'n')
                          + ", Bix\nFollowing text (do not repeat): " + QString(120, 'f') + "\n\n");

    // An emoji with a modifier is one character: 40 of them fit the application line whole.
    const QString thumbs = QString::fromUtf8("👍🏽");
    const QString header2 = LocalPrompt::header(thumbs.repeated(45), none(), none(), {}, none());
    EXPECT_EQ(header2, "App: " + thumbs.repeated(40) + "\n\n");
}

TEST(LocalPrompt, WindowLengths)
{
    // A text without whitespace keeps the cut where the arithmetic puts it.
    const struct {
        int length;
        int kept;
    } cases[] = {{0, 0}, {10, 10}, {600, 600}, {601, 401}, {799, 599}, {800, 400}, {999, 599}, {1000, 400}, {2003, 403}};
    for (const auto& c : cases) {
        const QString text = QString(c.length, 'x');
        EXPECT_EQ(LocalPrompt::window(text).size(), c.kept) << c.length;
    }
    EXPECT_EQ(LocalPrompt::window("short text"), "short text");
}

TEST(LocalPrompt, WindowStartMovesOnlyInStepsOf200)
{
    // Characters are distinct per position so equal windows mean the same start.
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QChar(0x4E00 + i);
    for (int n = 601; n <= 799; ++n)
        EXPECT_TRUE(LocalPrompt::window(text.left(n)).startsWith(text.mid(200, 10))) << n;
    for (int n = 800; n <= 999; ++n)
        EXPECT_TRUE(LocalPrompt::window(text.left(n)).startsWith(text.mid(400, 10))) << n;
}

TEST(LocalPrompt, WindowMovesToAWordStart)
{
    // 400 × "word " + "end": the cut at 1600 already sits after a space.
    QString words = QString("word ").repeated(400) + "end";
    const QString w1 = LocalPrompt::window(words);
    EXPECT_TRUE(w1.startsWith("word "));
    EXPECT_EQ(w1.size(), 403);
    const QString w2 = LocalPrompt::window(words + "s");
    EXPECT_TRUE(w2.startsWith(w1.left(300)));

    const struct {
        const char* name;
        QString text;
        QString expectedStart;
        int expectedSize;
    } cases[] = {
        // Cut at 200 inside "abc…": the next space is 10 characters on, so the window starts after it.
        {"space within 60", QString(210, 'a') + " " + QString(400, 'b'), "bbb", 400},
        // A tab and a line break count as whitespace too.
        {"tab", QString(230, 'a') + "\t" + QString(400, 'b'), "bbb", 400},
        {"line feed", QString(259, 'a') + "\n" + QString(400, 'b'), "bbb", 400},
        // Whitespace 60 characters after the cut is too far: the cut stays.
        {"space beyond 60", QString(260, 'a') + " " + QString(400, 'b'), "aaa", 461},
        // The character before the cut is whitespace: no move.
        {"cut after a space", QString(199, 'a') + " " + QString(403, 'b'), "bbb", 403},
    };
    for (const auto& c : cases) {
        const QString w = LocalPrompt::window(c.text);
        EXPECT_TRUE(w.startsWith(c.expectedStart)) << c.name << ": " << w.left(10).toStdString();
        EXPECT_EQ(w.size(), c.expectedSize) << c.name;
        EXPECT_TRUE(c.text.endsWith(w)) << c.name;
    }
}

TEST(LocalPrompt, WindowCountsCharactersNotCodeUnits)
{
    // 600 emoji are 1200 UTF-16 units but only 600 characters: kept whole.
    const QString emoji = QString::fromUtf8("🎉").repeated(600);
    EXPECT_EQ(LocalPrompt::window(emoji), emoji);
    // 601 emoji lose their first 200 characters and never split a surrogate pair.
    const QString w = LocalPrompt::window(emoji + QString::fromUtf8("🎉"));
    EXPECT_EQ(TextUtil::characterCount(w), 401);
    EXPECT_EQ(w.size(), 802);
}
