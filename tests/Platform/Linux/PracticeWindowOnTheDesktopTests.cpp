// The program's practice window on the private desktop session, with the accept keys switched off
// in the settings: its field honours them all the same, so a held Tab types the suggestion's next
// word once and never reaches the text itself.
#include "ProgramFixtures.h"
#include "TypingTargetsFixtures.h"
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

constexpr uint16_t kTab = 48;

class PracticeWindowOnTheDesktop : public test::ProgramTest {};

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
