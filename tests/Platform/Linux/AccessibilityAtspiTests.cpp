// The accessibility bus backend on the field application: trust, reading the three fields
// (UTF-16 positions with accents, emoji and CR LF), notifications, and the text source on top;
// and an application that answers late: no read, no snapshot and no ghost from an unanswered
// call, the ghost once it answers again.
#include "Core/Field/AXTextSource.h"
#include "DesktopSessionFixtures.h"
#include "ProgramFixtures.h"
#include "TextSourceDesktop.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/AtspiElementRef.h"
#include "Support/Scheduler.h"
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

AccessibilityAtspi& accessibility() { return DesktopSession::accessibility(); }

// The field application as the front application.
RunningApplication fieldApp(int32_t pid)
{
    return RunningApplication{pid, QStringLiteral("moxly-field-app"), QStringLiteral("moxly-field-app"), {}};
}

class AtspiTest : public moxly::test::DesktopSessionTest {
protected:
    void SetUp() override
    {
        DesktopSessionTest::SetUp();
        if (IsSkipped())
            return;
        // Listening first: an application that joins the bus later learns of the listeners when
        // it starts, one that is already there only from a signal it may not be ready for yet.
        ASSERT_TRUE(accessibility().isProcessTrustedWithPrompt());
        pid_ = int32_t(session().appPid());
        // Focus moves only inside the active window.
        ASSERT_TRUE(session().activate(pid_));
    }

    AXElement focus(const QString& field, const QString& accessibleName) { return session().focus(field, accessibleName); }

    int32_t pid_ = 0;
};

TEST(AtspiOffsets, ConvertBetweenCodePointsAndUtf16)
{
    const QString text = QStringLiteral("é👍🏽a\r\nb");
    struct Case {
        qint64 points, units;
    };
    // é is one unit; 👍 and 🏽 two units each; CR and LF one each.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 3}, {3, 5}, {4, 6}, {6, 8}, {7, 9}, {50, 9}}) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(AtspiElementRef::utf16Offset(text, c.points), c.units);
        EXPECT_EQ(AtspiElementRef::pointOffset(text, c.units), std::min<qint64>(c.points, 7));
    }
}

TEST(AtspiOffsets, FirefoxsPaddingAfterAnEmojiIsNoText)
{
    // As Firefox gives "Hi 🎉 ok" to the bus: a zero-width no-break space after the emoji, counted
    // in its offsets; the page's text is "Hi 🎉 ok" (7 UTF-16 units).
    const QString bus = QStringLiteral("Hi \U0001F389\uFEFF ok");
    EXPECT_EQ(AtspiElementRef::unpadded(bus), QStringLiteral("Hi \U0001F389 ok"));
    struct Case {
        qint64 points, units;
    };
    // H i ␣ 🎉 pad ␣ o k: points 0..8; a unit offset just after the emoji lands after the padding.
    for (const Case& c : std::vector<Case>{{0, 0}, {3, 3}, {4, 5}, {5, 5}, {6, 6}, {8, 8}, {50, 8}}) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(AtspiElementRef::utf16Offset(bus, c.points, true), c.units);
    }
    for (const Case& c : std::vector<Case>{{0, 0}, {3, 3}, {5, 5}, {6, 6}, {8, 8}, {8, 50}}) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(AtspiElementRef::pointOffset(bus, c.units, true), c.points);
    }
    // Elsewhere the character is text like any other.
    EXPECT_EQ(AtspiElementRef::utf16Offset(bus, 5), 6);
    EXPECT_EQ(AtspiElementRef::pointOffset(bus, 6), 5);
}

TEST(AtspiOffsets, EveryCharacterOfTheBusTextCounts)
{
    // A zero-width no-break space is a character like any other, at the start too (where UTF-8
    // readers take it for a byte-order mark).
    struct Case {
        const char* utf8;
        QString text;
    };
    for (const Case& c : std::vector<Case>{
             {"\xEF\xBB\xBF" "Hello world", QStringLiteral("\uFEFFHello world")},
             {"\xEF\xBB\xBF" "a" "\xEF\xBB\xBF" "b", QStringLiteral("\uFEFFa\uFEFFb")},
             {"\xEF\xBB\xBF\xEF\xBB\xBF", QStringLiteral("\uFEFF\uFEFF")},
             {"caf\xC3\xA9", QStringLiteral("caf\u00e9")},
         }) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(AtspiElementRef::busText(c.utf8), c.text);
    }
    EXPECT_TRUE(AtspiElementRef::busText(nullptr).isNull());

    // The caret after "Hello" is the bus's offset 6: the text before it is the space and "Hello".
    const QString text = AtspiElementRef::busText("\xEF\xBB\xBF" "Hello world");
    EXPECT_EQ(text.left(int(AtspiElementRef::utf16Offset(text, 6))), QStringLiteral("\uFEFFHello"));
    EXPECT_EQ(AtspiElementRef::pointOffset(text, 6), 6);
    // Firefox's text drops it as padding, and its offsets step over it.
    EXPECT_EQ(AtspiElementRef::utf16Offset(text, 6, true), 5);
    EXPECT_EQ(AtspiElementRef::pointOffset(text, 5, true), 6);
    EXPECT_EQ(AtspiElementRef::pointOffset(text, 0, true), 1);
}

TEST_F(AtspiTest, TrustFollowsTheBusSwitch)
{
    EXPECT_TRUE(accessibility().isProcessTrusted());
    // An application is looked up off the asking thread: its element answers once it is found.
    const AXElement app = accessibility().application(pid_);
    EXPECT_TRUE(DesktopSession::waitUntil(
        [&] { return app.attribute(QStringLiteral("AXRole")).value.toString() == QStringLiteral("AXApplication"); }));
    EXPECT_EQ(app.pid().value, pid_);
    EXPECT_EQ(accessibility().application(999999).attribute(QStringLiteral("AXRole")).error, AXError::APIDisabled);
}

TEST_F(AtspiTest, ReadsTheEditorInUtf16Units)
{
    const QString text = QStringLiteral("Caf\u00e9 \U0001F44D\U0001F3FD ok\r\nsecond line");
    ASSERT_TRUE(session().command(QStringLiteral("set editor \"Caf\u00e9 \U0001F44D\U0001F3FD ok\\r\\nsecond line\"")));
    const AXElement editor = focus(QStringLiteral("editor"), QStringLiteral("Editor"));
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor.attribute(QStringLiteral("AXRole")).value.toString(), QStringLiteral("AXTextArea"));
    const QString value = *editor.attribute(QStringLiteral("AXValue")).value.toString();
    // The editor keeps the line break as a paragraph break.
    EXPECT_TRUE(value.startsWith(QStringLiteral("Caf\u00e9 \U0001F44D\U0001F3FD ok")));
    EXPECT_EQ(editor.attribute(QStringLiteral("AXNumberOfCharacters")).value.toNumber(), double(value.size()));

    // Select "ok" (after the emoji and its skin tone, 4 units: UTF-16 units 10 to 12).
    ASSERT_EQ(value.indexOf(QStringLiteral("ok")), 10);
    ASSERT_TRUE(session().command(QStringLiteral("select editor 10 12")));
    AXRange selection;
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        selection = editor.attribute(QStringLiteral("AXSelectedTextRange")).value.toRange().value_or(AXRange{});
        return selection == AXRange{10, 2};
    })) << selection.location << "+" << selection.length;
    EXPECT_EQ(editor.parameterizedAttribute(QStringLiteral("AXStringForRange"), AXValue(AXRange{5, 4})).value.toString(),
              QStringLiteral("\U0001F44D\U0001F3FD"));

    // Character bounds lie inside the editor, left to right; the caret rectangle has no width.
    const QRectF frame = *editor.attribute(QStringLiteral("AXFrame")).value.toRect();
    const auto c0 = editor.parameterizedAttribute(QStringLiteral("AXBoundsForRange"), AXValue(AXRange{0, 1})).value.toRect();
    const auto ok = editor.parameterizedAttribute(QStringLiteral("AXBoundsForRange"), AXValue(AXRange{10, 2})).value.toRect();
    const auto caret = editor.parameterizedAttribute(QStringLiteral("AXBoundsForRange"), AXValue(AXRange{10, 0})).value.toRect();
    ASSERT_TRUE(c0 && ok && caret);
    EXPECT_TRUE(frame.contains(c0->center())) << frame.x() << "," << frame.y() << " " << c0->x() << "," << c0->y();
    EXPECT_GT(ok->x(), c0->x());
    EXPECT_EQ(caret->width(), 0);
    EXPECT_DOUBLE_EQ(caret->x(), ok->x());

    // Lines: the second line starts after the break.
    const qint64 second = value.indexOf(QStringLiteral("second"));
    EXPECT_EQ(editor.parameterizedAttribute(QStringLiteral("AXLineForIndex"), AXValue(qint64(2))).value.toNumber(), 0.0);
    EXPECT_EQ(editor.parameterizedAttribute(QStringLiteral("AXLineForIndex"), AXValue(second + 1)).value.toNumber(), 1.0);
    const auto line = editor.parameterizedAttribute(QStringLiteral("AXRangeForLine"), AXValue(qint64(1))).value.toRange();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->location, second);

    // The window and the text style.
    const auto window = editor.attribute(QStringLiteral("AXWindow")).value.toElement();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->attribute(QStringLiteral("AXTitle")).value.toString(), QStringLiteral("Field test"));
    const auto styled = editor.parameterizedAttribute(QStringLiteral("AXAttributedStringForRange"), AXValue(AXRange{0, 1}));
    ASSERT_TRUE(styled.ok());
    const auto font = styled.value.toAttributedString()->attributesAt(0)[QStringLiteral("AXFont")];
    ASSERT_TRUE(font.toDictionary());
    // 12 points of the editor's font: 16 of the layer's points.
    EXPECT_DOUBLE_EQ(font.toDictionary()->at(QStringLiteral("AXFontSize")).toNumber().value_or(0), 16);
    EXPECT_TRUE(editor.isSettable(QStringLiteral("AXValue")).value);
}

TEST_F(AtspiTest, SingleLineFieldAndPasswordField)
{
    ASSERT_TRUE(session().command(QStringLiteral("set line \"Re: na\\u00efve\"")));
    const AXElement line = focus(QStringLiteral("line"), QStringLiteral("Subject"));
    ASSERT_FALSE(line.isNull());
    EXPECT_EQ(line.attribute(QStringLiteral("AXRole")).value.toString(), QStringLiteral("AXTextField"));
    EXPECT_EQ(line.attribute(QStringLiteral("AXValue")).value.toString(), QStringLiteral("Re: na\u00efve"));
    EXPECT_FALSE(accessibility().isFocusedFieldSecure());

    // A password field is never read, whatever it offers.
    ASSERT_TRUE(session().command(QStringLiteral("set password \"hunter2\"")));
    const AXElement password = focus(QStringLiteral("password"), QStringLiteral("Password"));
    ASSERT_FALSE(password.isNull());
    EXPECT_EQ(password.attribute(QStringLiteral("AXRole")).value.toString(), QStringLiteral("AXSecureTextField"));
    EXPECT_TRUE(accessibility().isFocusedFieldSecure());
    EXPECT_EQ(password.attribute(QStringLiteral("AXSubrole")).value.toString(), QStringLiteral("AXSecureTextField"));
    for (const char* name : {"AXValue", "AXNumberOfCharacters", "AXSelectedTextRange", "AXSelectedText"})
        EXPECT_FALSE(password.attribute(QString::fromLatin1(name)).ok()) << name;
    for (const char* name : {"AXStringForRange", "AXAttributedStringForRange", "AXBoundsForRange"})
        EXPECT_FALSE(password.parameterizedAttribute(QString::fromLatin1(name), AXValue(AXRange{0, 3})).ok()) << name;
}

TEST_F(AtspiTest, NotificationsArriveOnTheMainThread)
{
    const AXElement editor = focus(QStringLiteral("editor"), QStringLiteral("Editor"));
    ASSERT_FALSE(editor.isNull());
    std::vector<QString> seen;
    bool onMain = true;
    auto created = accessibility().createObserver(pid_, [&](const AXElement&, const QString& name) {
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        seen.push_back(name);
    });
    ASSERT_TRUE(created.ok());
    auto observer = created.value;
    const AXElement app = accessibility().application(pid_);
    observer->addNotification(app, QStringLiteral("AXFocusedUIElementChanged"));
    observer->addNotification(editor, QStringLiteral("AXValueChanged"));
    observer->addNotification(editor, QStringLiteral("AXSelectedTextChanged"));
    observer->schedule();
    auto saw = [&](const char* name) { return std::find(seen.begin(), seen.end(), QString::fromLatin1(name)) != seen.end(); };

    ASSERT_TRUE(session().command(QStringLiteral("set editor \"typed\"")));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return saw("AXValueChanged") && saw("AXSelectedTextChanged"); }));
    ASSERT_TRUE(session().command(QStringLiteral("focus line")));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return saw("AXFocusedUIElementChanged"); }));
    EXPECT_TRUE(onMain);

    // Unscheduled, nothing more is delivered: a second observer, still scheduled, sees the change
    // arrive after the first one's turn.
    observer->unschedule();
    seen.clear();
    bool arrived = false;
    auto witness = accessibility().createObserver(pid_, [&](const AXElement&, const QString& name) {
        arrived = arrived || name == QLatin1String("AXValueChanged");
    });
    ASSERT_TRUE(witness.ok());
    witness.value->addNotification(editor, QStringLiteral("AXValueChanged"));
    witness.value->schedule();
    ASSERT_TRUE(session().command(QStringLiteral("set editor \"more\"")));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return arrived; }));
    EXPECT_TRUE(seen.empty());
}

TEST_F(AtspiTest, TextSourceSnapshotsTheEditorAndRefusesThePasswordAndReadOnlyText)
{
    ASSERT_TRUE(session().command(QStringLiteral("set editor \"Dear Ann,\\nthanks for\"")));
    ASSERT_TRUE(focus(QStringLiteral("editor"), QStringLiteral("Editor")));
    ASSERT_TRUE(session().command(QStringLiteral("select editor 16 16")));

    test::TextSourceDesktop desktop(fieldApp(pid_));
    AXTextSource source(desktop, QtScheduler::shared());
    source.start();
    std::optional<TextContext> snapshot;
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        snapshot = source.snapshot();
        return snapshot && snapshot->caretLocation == 16;
    }));
    EXPECT_EQ(snapshot->textBefore, QStringLiteral("Dear Ann,\nthanks"));
    EXPECT_EQ(snapshot->textAfter, QStringLiteral(" for"));
    EXPECT_FALSE(snapshot->isSingleLine);
    EXPECT_EQ(snapshot->windowTitle, QStringLiteral("Field test"));
    EXPECT_TRUE(snapshot->caretRect);

    ASSERT_TRUE(focus(QStringLiteral("password"), QStringLiteral("Password")));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return !source.snapshot(); }));

    // A text view the application marks read-only is no field, though it has a caret.
    ASSERT_TRUE(focus(QStringLiteral("editor"), QStringLiteral("Editor")));
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return source.snapshot().has_value(); }));
    const AXElement notes = focus(QStringLiteral("notes"), QStringLiteral("Notes"));
    ASSERT_FALSE(notes.isNull());
    ASSERT_TRUE(session().command(QStringLiteral("select notes 5 5")));
    EXPECT_EQ(notes.attribute(QStringLiteral("AXEditable")).value, AXValue(false));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return !source.snapshot(); }));
    QThread::msleep(300);
    EXPECT_FALSE(source.snapshot());
}

// The field application answers one call of the bus late, past the time-out: the first, the
// second, ... of those a read makes.
class StalledCallsTest : public AtspiTest {
protected:
    static constexpr int kStallMs = 600;

    void TearDown() override
    {
        if (!IsSkipped())
            session().command(QStringLiteral("stall 0 0"));
        AtspiTest::TearDown();
    }

    // Arms a late answer for the call'th call from now.
    void stallCall(int call) { ASSERT_TRUE(session().command(QStringLiteral("stall %1 %2").arg(call).arg(kStallMs))); }
    // Disarms it; answers whether a call was answered late since it was armed.
    bool stalled()
    {
        const QString before = session().lastText(QStringLiteral("stalled"));
        EXPECT_TRUE(session().command(QStringLiteral("stall 0 0")));
        return session().lastText(QStringLiteral("stalled")) != before;
    }
};

TEST_F(StalledCallsTest, AnUnansweredCallFailsTheRead)
{
    // The caret at the end of "Remember to buy ".
    ASSERT_TRUE(session().command(QStringLiteral("set editor \"Remember to buy \"")));
    const AXElement editor = focus(QStringLiteral("editor"), QStringLiteral("Editor"));
    ASSERT_FALSE(editor.isNull());
    ASSERT_TRUE(session().command(QStringLiteral("select editor 16 16")));
    const AXRange end{16, 0};
    ASSERT_TRUE(DesktopSession::waitUntil(
        [&] { return editor.attribute(QStringLiteral("AXSelectedTextRange")).value.toRange() == end; }));

    // Whichever of its calls is answered too late, a read fails or is right: never the start.
    int failed = 0;
    int call = 1;
    for (; call <= 12; ++call) {
        SCOPED_TRACE(call);
        stallCall(call);
        const auto range = editor.attribute(QStringLiteral("AXSelectedTextRange"));
        const auto line = editor.attribute(QStringLiteral("AXInsertionPointLineNumber"));
        if (!stalled())
            break;
        if (range.ok())
            EXPECT_EQ(range.value.toRange(), end);
        else
            ++failed;
        if (line.ok()) {
            EXPECT_EQ(line.value.toNumber(), 0.0);
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(call, 2) << "no call was answered late";
    // Answering again, the application is read as before.
    EXPECT_TRUE(DesktopSession::waitUntil(
        [&] { return editor.attribute(QStringLiteral("AXSelectedTextRange")).value.toRange() == end; }));
}

TEST_F(StalledCallsTest, AFieldThatDidNotAnswerIsAnnouncedWhenItAnswersAgain)
{
    // Focus that comes to the editor now (announcements of this kind are counted per focus).
    ASSERT_TRUE(focus(QStringLiteral("line"), QStringLiteral("Subject")));
    const AXElement editor = focus(QStringLiteral("editor"), QStringLiteral("Editor"));
    ASSERT_FALSE(editor.isNull());
    int changed = 0;
    auto created = accessibility().createObserver(pid_, [&](const AXElement&, const QString& name) {
        changed += name == QStringLiteral("AXSelectedTextChanged");
    });
    ASSERT_TRUE(created.ok());
    auto observer = created.value;
    observer->addNotification(editor, QStringLiteral("AXSelectedTextChanged"));
    observer->schedule();

    // Nothing changes in the field, but a read failed for want of an answer: once the
    // application answers again, the field is announced, to be read again.
    const auto unansweredThenAnnounced = [&] {
        const int before = changed;
        stallCall(1);
        EXPECT_FALSE(editor.attribute(QStringLiteral("AXSelectedTextRange")).ok());
        EXPECT_TRUE(stalled());
        EXPECT_TRUE(DesktopSession::waitUntil([&] { return changed > before; }));
        EXPECT_TRUE(editor.attribute(QStringLiteral("AXSelectedTextRange")).ok());
    };
    for (int time = 0; time < AccessibilityAtspi::rechecksPerFocus; ++time) {
        SCOPED_TRACE(time);
        unansweredThenAnnounced();
    }
    // As many times in a row as that, and no more while the application tells of nothing (a field
    // that keeps failing); once it tells of a change in the field (a key typed), as many again.
    const int beforeKey = changed;
    session().pressKey(0 /* A */);
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return changed > beforeKey; }));
    unansweredThenAnnounced();
}

TEST_F(StalledCallsTest, TheTextSourceGivesNoSnapshotRatherThanOneAtTheStart)
{
    ASSERT_TRUE(session().command(QStringLiteral("set editor \"Remember to buy \"")));
    ASSERT_TRUE(focus(QStringLiteral("editor"), QStringLiteral("Editor")));
    ASSERT_TRUE(session().command(QStringLiteral("select editor 16 16")));
    test::TextSourceDesktop desktop(fieldApp(pid_));
    AXTextSource source(desktop, QtScheduler::shared());
    source.start();
    auto right = [](const std::optional<TextContext>& s) {
        return s && s->caretLocation == 16 && s->textBefore == QStringLiteral("Remember to buy ") && s->textAfter.isEmpty();
    };
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return right(source.snapshot()); }));

    // Every call a snapshot makes, one at a time, answered too late.
    int missing = 0;
    int call = 1;
    for (; call <= 80; ++call) {
        SCOPED_TRACE(call);
        stallCall(call);
        const std::optional<TextContext> snapshot = source.snapshot();
        if (!stalled())
            break;
        if (snapshot)
            EXPECT_TRUE(right(snapshot)) << snapshot->caretLocation << " \"" << snapshot->textBefore.toStdString() << "\"";
        else
            ++missing;
    }
    EXPECT_GT(missing, 0);
    EXPECT_LT(call, 80) << "the snapshot never ended its calls";
    // Answering again, the field is read again.
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return right(source.snapshot()); }));
}

// The program typing into the field application, which leaves every call unanswered for a while
// once the space after "Remember to buy" is typed: the snapshots meanwhile fail, and the ghost
// comes when the application answers again (it reports nothing more by itself).
class ProgramWithALateApplicationTest : public test::ProgramTest {};

TEST_F(ProgramWithALateApplicationTest, TheGhostComesOnceTheApplicationAnswersAgain)
{
    useTarget("fieldapp");
    if (IsSkipped())
        return;
    startProgram();
    const AXElement editor = target_->openEditor();
    ASSERT_TRUE(editor);
    session().typeLikeAPerson(QStringLiteral("Remember to buy"));
    ASSERT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("Remember to buy")));
    ASSERT_TRUE(session().command(QStringLiteral("stall 1 1500 typed")));
    const QString stalledBefore = session().lastText(QStringLiteral("stalled"));
    const qsizetype logBefore = log().size();
    session().typeLikeAPerson(QStringLiteral(" "));
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy "))) << output();
    ASSERT_TRUE(session().command(QStringLiteral("stall 0 0")));
    EXPECT_NE(session().lastText(QStringLiteral("stalled")), stalledBefore) << "no call was answered late";
    // Meanwhile no snapshot was taken at the start of the text.
    QString after;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        after = log().mid(logBefore);
        return after.contains(QStringLiteral(" loc=16 "));
    })) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral(" loc=0 "))) << after.toStdString();
}

} // namespace
