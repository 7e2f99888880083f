// The program's practice window on the private desktop session, with the accept keys switched off
// in the settings: its field honours them all the same, so a held Tab types the suggestion's next
// word once and never reaches the text itself.
#include "Platform/Events.h"
#include "ProgramFixtures.h"
#include "TypingTargetsFixtures.h"
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

constexpr uint16_t kTab = 48;
constexpr uint16_t kQ = 12;
constexpr uint16_t kComma = 43;

class PracticeWindowOnTheDesktop : public test::ProgramTest {
protected:
    // Opens a link of the running program, as a desktop hands it over.
    void openLink(const QString& url)
    {
        QProcess link;
        link.setProcessEnvironment(program_.processEnvironment());
        link.start(QStringLiteral(MOXLY_PROGRAM), {url});
        ASSERT_TRUE(link.waitForFinished(60000)) << output();
    }

    // The practice window's field once it has the focus and takes the keys.
    AXElement practiceField()
    {
        AXElement field;
        const bool focused = DesktopSession::waitUntil([&] {
            field = session().focusedElement(program_.processId());
            return bool(field);
        });
        return focused && test::keysReach(session(), field) ? field : AXElement();
    }

    // Whether a window of the program with the title is on the screen.
    bool windowShown(const QString& title) { return DesktopSession::clientTitled(*x_, program_.processId(), title) != 0; }
};

} // namespace

TEST_F(PracticeWindowOnTheDesktop, TabAcceptsOnceWithTheAcceptKeysSwitchedOff)
{
    setDefaults({{QStringLiteral("tabShortcutsEnabled"), false}});
    startProgram();
    // Opened as a link opens it: the running program shows its practice window.
    QProcess link;
    link.setProcessEnvironment(program_.processEnvironment());
    link.start(QStringLiteral(MOXLY_PROGRAM), {QStringLiteral("moxly://practice")});
    ASSERT_TRUE(link.waitForFinished(60000)) << output();
    AXElement field;
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        field = session().focusedElement(program_.processId());
        return bool(field);
    })) << output();
    ASSERT_TRUE(test::keysReach(session(), field)) << output();

    session().typeLikeAPerson(QStringLiteral("Remember to buy "));
    ASSERT_TRUE(ghostAfter(field, QStringLiteral("Remember to buy "))) << test::textOf(field).toStdString() << output();
    session().holdKey(kTab, 90);
    EXPECT_EQ(textBecomes(field, QStringLiteral("Remember to buy milk ")), QStringLiteral("Remember to buy milk "))
        << output();
    // Nothing comes after the word: no tab, no second word.
    QThread::msleep(1000);
    EXPECT_EQ(test::textOf(field), QStringLiteral("Remember to buy milk ")) << output();
    EXPECT_EQ(endProgram(), 0) << output();
}

// The status menu lists Ctrl+, beside "Settings…" and Ctrl+Q beside "Quit Moxly": both work in the
// practice window, whose field takes every other key of the user.
TEST_F(PracticeWindowOnTheDesktop, CtrlCommaOpensTheSettings)
{
    startProgram();
    openLink(QStringLiteral("moxly://practice"));
    ASSERT_TRUE(practiceField()) << output();
    ASSERT_FALSE(windowShown(QStringLiteral("Moxly Settings")));
    session().holdKey(kComma, 60, EventFlags::Control);
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return windowShown(QStringLiteral("Moxly Settings")); },
                                          DesktopSession::windowDeadline))
        << output();
}

// Quitting ends the program cleanly, its key tap gone before the exit: the keys let go as it
// quits reach no table the exit has freed.
TEST_F(PracticeWindowOnTheDesktop, CtrlQQuits)
{
    startProgram();
    openLink(QStringLiteral("moxly://practice"));
    ASSERT_TRUE(practiceField()) << output();
    session().holdKey(kQ, 60, EventFlags::Control);
    // (A quick build may have ended before the wait begins.)
    EXPECT_TRUE(program_.state() == QProcess::NotRunning || program_.waitForFinished(120000))
        << "Ctrl+Q left the program running" << output();
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0) << output();
}
