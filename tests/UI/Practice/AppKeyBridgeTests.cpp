// The key bridge of our own windows: what the event tap's rules hear of key presses and clicks,
// swallowed keys never reaching the text, and standing aside while recording a shortcut or while
// the session's tap runs.
#include "PracticeFixtures.h"

#include "Core/Field/KeyTap.h"
#include "Platform/Sim/SimDesktop.h"

#include <QPlainTextEdit>
#include <QWindow>

using namespace moxly;
using namespace moxly::test;

namespace {

struct Heard {
    uint16_t code;
    uint64_t flags;
    QString chars;
};

class AppKeyBridgeTest : public ::testing::Test {
public:
    SimDesktop sim;
    KeyTap tap{sim.events()};
    QList<Heard> heard;
    int clicks = 0;
    KeyTap::Decision answer = KeyTap::Decision::pass;
    QPlainTextEdit editor;

    AppKeyBridgeTest()
    {
        tap.onKeyDown = [this](uint16_t code, uint64_t flags, const QString& chars) {
            heard.append({code, flags, chars});
            return answer;
        };
        tap.onMouseDown = [this] { ++clicks; };
        AppKeyBridge::install(tap);
        editor.resize(300, 200);
        activate(editor);
        editor.setFocus();
    }
    ~AppKeyBridgeTest() override { AppKeyBridge::uninstall(); }
};

TEST_F(AppKeyBridgeTest, KeyPressesReachTheTapAsKeyDowns)
{
    using namespace EventFlags;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Heard expected;
    } rows[] = {
        {Qt::Key_Tab, Qt::NoModifier, {48, 0, "\t"}},
        {Qt::Key_Backtab, Qt::ShiftModifier, {48, Shift, ""}},
        {Qt::Key_Escape, Qt::NoModifier, {53, 0, "\x1b"}},
        {Qt::Key_A, Qt::NoModifier, {0, 0, "a"}},
        {Qt::Key_B, Qt::ShiftModifier, {11, Shift, ""}},
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, {8, Control | Option, ""}},
        {Qt::Key_Tab, Qt::AltModifier, {48, Option, "\t"}},
        {Qt::Key_Z, Qt::MetaModifier, {6, Command, ""}},
    };
    for (const auto& row : rows) {
        heard.clear();
        QTest::keyClick(&editor, row.key, row.modifiers);
        ASSERT_EQ(heard.size(), 1) << "key " << row.key << ": once, though the press travels up the parents";
        EXPECT_EQ(heard[0].code, row.expected.code) << row.key;
        EXPECT_EQ(heard[0].flags, row.expected.flags) << row.key;
        if (!row.expected.chars.isEmpty()) {
            EXPECT_EQ(heard[0].chars, row.expected.chars) << row.key;
        }
    }

    heard.clear();
    QTest::keyClick(&editor, Qt::Key_Shift);
    EXPECT_TRUE(heard.isEmpty()) << "a modifier alone is no key-down";

    // At most eight units of a key's text.
    QKeyEvent longText(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("abcdefghijk"));
    QCoreApplication::sendEvent(&editor, &longText);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].chars, QStringLiteral("abcdefgh"));
}

TEST_F(AppKeyBridgeTest, SwallowedKeysNeverReachTheText)
{
    answer = KeyTap::Decision::consume;
    QTest::keyClick(&editor, Qt::Key_Tab);
    QTest::keyClick(&editor, Qt::Key_X);
    EXPECT_EQ(editor.toPlainText(), QString());
    answer = KeyTap::Decision::pass;
    QTest::keyClicks(&editor, QStringLiteral("ok"));
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ok\t"));
    EXPECT_EQ(heard.size(), 5);
}

TEST_F(AppKeyBridgeTest, ClicksReachTheTapOnceAndAreNeverSwallowed)
{
    QWindow* window = editor.windowHandle();
    ASSERT_TRUE(window);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(40, 40));
    QTest::mouseClick(window, Qt::MiddleButton, {}, QPoint(40, 40));
    EXPECT_EQ(clicks, 2) << "left and right, each once";
    EXPECT_TRUE(heard.isEmpty());

    answer = KeyTap::Decision::consume;
    editor.setPlainText(QStringLiteral("one two"));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(editor.textCursor().position(), 0) << "the click still placed the caret";
}

TEST_F(AppKeyBridgeTest, StandsAsideWhileRecordingOrWhileTheSessionTapRuns)
{
    answer = KeyTap::Decision::consume;
    tap.setRecordingShortcut(true);
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("\t")) << "Tab reaches the view while recording";
    tap.setRecordingShortcut(false);

    sim.setTrusted(true);
    ASSERT_TRUE(tap.start());
    ASSERT_TRUE(tap.isRunning());
    QTest::keyClick(&editor, Qt::Key_Tab);
    QTest::mouseClick(editor.windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(heard.isEmpty()) << "the session's tap sees our windows' keys itself";
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("\t\t"));
}

TEST_F(AppKeyBridgeTest, OneBridgePerProcess)
{
    AppKeyBridge* first = AppKeyBridge::installed();
    EXPECT_EQ(&AppKeyBridge::install(tap), first) << "installed once";
    QTest::keyClick(&editor, Qt::Key_A);
    EXPECT_EQ(heard.size(), 1);

    KeyTap other{sim.events()};
    int otherHeard = 0;
    other.onKeyDown = [&](uint16_t, uint64_t, const QString&) {
        ++otherHeard;
        return KeyTap::Decision::pass;
    };
    AppKeyBridge::install(other);
    QTest::keyClick(&editor, Qt::Key_A);
    EXPECT_EQ(heard.size(), 1);
    EXPECT_EQ(otherHeard, 1);
    AppKeyBridge::uninstall();
    QTest::keyClick(&editor, Qt::Key_A);
    EXPECT_EQ(otherHeard, 1);
}

} // namespace
