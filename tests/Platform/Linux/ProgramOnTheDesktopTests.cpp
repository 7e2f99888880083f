// The program itself on the private desktop session: `moxly`, started with a home of its own that
// holds the planted model (whose continuations are known), completes in the editors of the field
// application, a GTK 3 editor and a browser, typed into as a person types (each key held for a
// while), whether the editor had the focus before the program started or got it after: ghost text
// at the caret, a held Tab types the next word into the editor and a second one the word after,
// Escape dismisses the suggestion for good, a plain Tab reaches the application, and the password
// fields are left alone: no ghost, nothing typed into them, nothing of them logged or learned.
#include "ProgramFixtures.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/X11Display.h"
#include "TestSupport/Files.h"
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <string>
#include <gtest/gtest.h>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

using namespace moxly;
using moxly::test::DesktopSession;
using moxly::test::MapWatch;
using moxly::test::inkOf;
using moxly::test::overlaysOf;

namespace {

constexpr uint16_t kTab = 48;
constexpr uint16_t kEscape = 53;

struct Run {
    const char* target;
    bool focusedBefore; // the editor had the focus before the program started
};

void PrintTo(const Run& run, std::ostream* out)
{
    *out << run.target << (run.focusedBefore ? ", focused before the program started" : ", focused after");
}

std::string nameOf(const ::testing::TestParamInfo<Run>& info)
{
    std::string name = info.param.target;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name + (info.param.focusedBefore ? "FocusedBefore" : "FocusedAfter");
}

class ProgramOnTheDesktopTest : public test::ProgramTest, public ::testing::WithParamInterface<Run> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        useTarget(GetParam().target);
        if (IsSkipped())
            return;
    }
};

} // namespace

TEST_P(ProgramOnTheDesktopTest, CompletesAsAPersonTypesAndLeavesThePasswordFieldAlone)
{
    // The editor holds a word and the caret after it; its first suggestion tells that the
    // program reads the field.
    AXElement editor;
    if (GetParam().focusedBefore) {
        editor = target_->openEditor();
        ASSERT_TRUE(editor);
        session().typeLikeAPerson(QStringLiteral("Remember"));
        startProgram();
    } else {
        startProgram();
        editor = target_->openEditor();
        ASSERT_TRUE(editor);
        session().typeLikeAPerson(QStringLiteral("Remember"));
    }
    // (A busy browser may answer the program's read from a page it has not brought up to date,
    // and say nothing more until the next key: a person types on.)
    const bool browser = std::string(GetParam().target) == "firefox";
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember"), browser)) << test::textOf(editor).toStdString() << output();

    // Typed on: the ghost text follows to the new caret ("buy" is followed by "milk and eggs.").
    session().typeLikeAPerson(QStringLiteral(" to buy "));
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy "), browser)) << test::textOf(editor).toStdString() << output();
    const auto ghost = ghostAt(caretAt(editor, 16));
    ASSERT_TRUE(ghost);
    // Once painted, its picture holds the words: many pixels unlike its background (before, the
    // server shows what lies beneath).
    WindowListX11 windows(X11Display::open());
    int ink = 0;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        const auto picture = windows.captureWindow(uint32_t(ghost->first), ghost->second.size());
        ink = picture ? inkOf(*picture) : 0;
        return ink > 100;
    })) << ink << " pixels of ink in " << ghost->second.width() << "x" << ghost->second.height();
    if (std::string(GetParam().target) == "fieldapp") {
        // On the screen the editor's white shows around the letters (this server runs no
        // compositing manager: a translucent window's clear pixels would show black).
        XWindowAttributes root{};
        {
            X11Display::Lock lock(*x_);
            XGetWindowAttributes(x_->raw(), x_->root(), &root);
        }
        const auto screen = windows.captureWindow(uint32_t(x_->root()), QSize(root.width, root.height));
        ASSERT_TRUE(screen);
        // (Its bottom-left corner: the top of a ghost on the first line reaches the editor's border.)
        EXPECT_GT(qGray(screen->pixel(ghost->second.bottomLeft())), 200);
    }

    // A held Tab types the suggestion's next word into the editor, a second one the word after;
    // the key itself never arrives.
    session().holdKey(kTab, 90);
    EXPECT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk ")), QStringLiteral("Remember to buy milk ")) << output();
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy milk "))) << output();
    session().holdKey(kTab, 140);
    EXPECT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk and ")), QStringLiteral("Remember to buy milk and "))
        << output();
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy milk and "))) << output();

    // Escape dismisses the suggestion, and it stays away (the key's grab makes the application
    // report its focus lost and found again, which is no reason to show it again).
    const qsizetype beforeEscape = printed().size();
    session().holdKey(kEscape, 70);
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return overlaysOf(*x_, program_.processId()).empty(); }));
    MapWatch dismissed(program_.processId());
    // Once the focus flicker of the key's grab is over as far as the program heard it, a key that
    // changes nothing (the caret is at the end already) makes the program read the field again:
    // there it shows nothing. (A flicker heard later is caught by the plain Tab below, which a
    // suggestion shown again would take.)
    EXPECT_TRUE(focusSettled(beforeEscape)) << output();
    const qsizetype beforeEnd = log().size();
    EXPECT_TRUE(readAgainUntil([&] {
        return log().indexOf(QLatin1String("skip canComplete=false"), beforeEnd) >= 0 || dismissed.mapped() > 0;
    })) << output();
    EXPECT_EQ(dismissed.mapped(), 0) << output();

    // With nothing pending, a plain Tab reaches the application: a tab in the text, or the focus
    // moving on.
    session().holdKey(kTab, 60);
    if (target_->tabTypesTab()) {
        EXPECT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk and \t")), QStringLiteral("Remember to buy milk and \t"))
            << output();
    } else {
        EXPECT_TRUE(DesktopSession::waitUntil([&] {
            const AXElement focused = session().focusedElement(target_->pid());
            return focused && !(focused == editor);
        })) << output();
        EXPECT_EQ(test::textOf(editor), QStringLiteral("Remember to buy milk and "));
    }

    // The password field: typed into, no overlay appears and nothing of it is kept.
    if (const AXElement password = target_->openPassword()) {
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return overlaysOf(*x_, program_.processId()).empty(); }));
        MapWatch watch(program_.processId());
        session().typeLikeAPerson(QStringLiteral("we should ship"));
        // (Only the field application tells what its password field holds: the bus never does.)
        if (std::string(GetParam().target) == "fieldapp") {
            EXPECT_TRUE(session().waitForText(QStringLiteral("password"), QStringLiteral("we should ship")));
        }
        session().holdKey(kTab, 60);
        EXPECT_TRUE(DesktopSession::waitUntil([&] {
            const AXElement focused = session().focusedElement(target_->pid());
            return focused && !(focused == password);
        }));
        EXPECT_EQ(watch.mapped(), 0);
    }

    // What the program wrote down: the accepted words, nothing of the password field.
    ASSERT_EQ(endProgram(), 0) << output();
    const QString log = this->log();
    const QString memory = QString::fromUtf8(test::readFile(home_.file(QStringLiteral(".local/share/Moxly/memory.json"))));
    EXPECT_TRUE(log.contains(QStringLiteral("milk"))) << log.toStdString();
    EXPECT_TRUE(memory.contains(QStringLiteral("milk"))) << memory.toStdString();
    for (const QString& secret : {QStringLiteral("should"), QStringLiteral("ship"), QStringLiteral("Friday")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(memory.contains(secret)) << secret.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Applications, ProgramOnTheDesktopTest,
                         ::testing::Values(Run{"fieldapp", true}, Run{"fieldapp", false}, Run{"mousepad", true},
                                           Run{"mousepad", false}, Run{"firefox", true}, Run{"firefox", false}),
                         nameOf);

namespace {

// How many times the two Tabs are tried: MOXLY_TAB_TRIALS, or 10.
int tabTrials()
{
    bool ok = false;
    const int trials = qEnvironmentVariableIntValue("MOXLY_TAB_TRIALS", &ok);
    return ok && trials > 0 ? trials : 10;
}

// What the program typed on accepting, by its log from `from` on (each chunk as the log quotes
// it: the words of these tests need no escapes).
QStringList chunksAcceptedIn(const QString& log, qsizetype from)
{
    QStringList chunks;
    for (const QString& line : log.mid(from).split(u'\n'))
        if (const qsizetype at = line.indexOf(QLatin1String(" accept \"")); at >= 0 && line.endsWith(u'"'))
            chunks.append(line.mid(at + 9).chopped(1));
    return chunks;
}

// An application that applies the keys the program types late: the field application holding
// every key 100 to 300 ms, or a system editor on a loaded machine.
class LateKeysTest : public test::ProgramTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        useTarget(GetParam());
        if (IsSkipped())
            return;
        // The ghost alone, without the key hint beside it.
        setDefaults({{QStringLiteral("showKeyHint"), false}});
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        // The tests after this one get the field application as it usually runs.
        if (DesktopSession::current())
            session().setAppArguments({});
    }
};

} // namespace

// Two held Tabs type the suggestion's first word and then the word after it, once each, however
// late the application applies the first word's keys: the second Tab comes at a different moment
// of each trial (at once, or while the word is on its way, or after it arrived), once the person
// sees a suggestion.
TEST_P(LateKeysTest, TwoHeldTabsTypeTwoWordsOnceEach)
{
    startProgram();
    const QString before = QStringLiteral("Remember to buy ");
    const QString expected = QStringLiteral("Remember to buy milk and ");
    // The pause of the person's hand between the Tabs, from the first one's release.
    static const int pauses[] = {0, 250, 60, 180, 120, 400, 30, 300, 90, 600};
    const int trials = tabTrials();
    int passed = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial + 1) + " of " + std::to_string(trials));
        const AXElement editor = target_->openEditor();
        ASSERT_TRUE(editor);
        // (Typed at once: what is tested is what follows.)
        session().typeAtOnce(before);
        ASSERT_TRUE(ghostAfter(editor, before)) << test::textOf(editor).toStdString() << output();

        const qsizetype mark = log().size();
        session().holdKey(kTab, 90);
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        const int pause = pauses[trial % int(std::size(pauses))];
        ASSERT_TRUE(DesktopSession::waitUntil([&] {
            return sinceFirst.elapsed() >= pause && !overlaysOf(*x_, program_.processId()).empty();
        })) << "no suggestion after the first Tab" << output();
        session().holdKey(kTab, 110);

        // The text grows to the two words, or goes another way (a word twice, or a part of one).
        QString text;
        DesktopSession::waitUntil([&] {
            text = test::textOf(editor);
            return text == expected || !expected.startsWith(text);
        });
        const QStringList chunks = chunksAcceptedIn(log(), mark);
        EXPECT_EQ(text.toStdString(), expected.toStdString()) << "typed: " << chunks.join(u'|').toStdString();
        // Once the program has read the two words, it offers the rest; it typed each word once.
        const bool good = text == expected && ghostAfter(editor, expected)
            && chunksAcceptedIn(log(), mark) == QStringList{QStringLiteral("milk "), QStringLiteral("and ")};
        EXPECT_TRUE(good || text != expected) << chunksAcceptedIn(log(), mark).join(u'|').toStdString() << output();
        passed += good ? 1 : 0;
        // Before the next trial the field holds all that the program typed: keys applied late
        // would land in the next one.
        DesktopSession::waitUntil([&] {
            const QStringList typed = chunksAcceptedIn(log(), mark);
            return typed.size() >= 2 && test::textOf(editor).size() >= before.size() + typed.join(QString()).size();
        });
    }
    std::printf("%d of %d trials typed \"milk and \"\n", passed, trials);
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Applications, LateKeysTest, ::testing::Values("latefieldapp", "mousepad"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
