// The shortcut recorder, offscreen: what a key press does while recording, that the key goes
// nowhere else, and that the event tap's recording flag is cleared on every way out.
#include "UI/ShortcutRecorder.h"
#include "Platform/Sim/SimDesktop.h"
#include "TestSupport/QtPrinters.h"
#include "UI/Design/Theme.h"
#include "UI/Support/UiProbe.h"
#include "UI/Gallery/FakeSeams.h"
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace moxly;

namespace moxly {
inline void PrintTo(const Shortcut& s, std::ostream* os)
{
    *os << "Shortcut(" << s.keyCode << ", " << int(s.modifiers.rawValue) << ")";
}
} // namespace moxly

namespace {

using Outcome = ShortcutRecorder::Outcome;
constexpr Shortcut kTab(48);

class ShortcutRecorderTest : public ::testing::Test {
protected:
    SimDesktop sim;
    KeyTap tap{sim.events()};
    FakeBeep beep;
    // A window with a stacked pane (the recorder on the first page), a text field and a window
    // shortcut on Option-A.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QStackedWidget* pages = new QStackedWidget(window.get());
    QWidget* page = new QWidget;
    ShortcutRecorder* recorder = new ShortcutRecorder(kTab, false, tap, beep, page);
    QLineEdit* edit = new QLineEdit(window.get());
    QAction* action = new QAction(window.get());
    int triggered = 0;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(pages);
        layout->addWidget(edit);
        pages->addWidget(page);
        pages->addWidget(new QWidget);
        action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
        window->addAction(action);
        QObject::connect(action, &QAction::triggered, [this] { ++triggered; });
        show(*window);
        edit->setFocus();
    }

    static void show(QWidget& w)
    {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    void click(ShortcutRecorder& r) { QTest::mouseClick(&r, Qt::LeftButton); }
    // A key press as the user makes it: to the focused widget of the active window.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : edit;
        QTest::keyClick(target, key, mods);
    }
    void startRecording()
    {
        click(*recorder);
        ASSERT_TRUE(recorder->isRecording());
        ASSERT_TRUE(tap.isRecordingShortcut());
        edit->setFocus(); // the key goes to the text field, where the filter must catch it
    }
};

TEST(ShortcutRecorderDecision, CancelsRefusesOrRecords)
{
    using namespace EventFlags;
    const uint64_t capsLock = AlphaShift;
    const QString bare = ShortcutRecorder::needsModifierText;
    const QString typing = ShortcutRecorder::typingKeyText;
    const struct {
        uint16_t key;
        uint64_t flags;
        bool allowsUnmodified;
        Outcome outcome;
    } cases[] = {
        {0, 0, false, {Outcome::refuse, {}, bare}},
        {0, Shift, false, {Outcome::refuse, {}, bare}},
        {0, Shift | capsLock, false, {Outcome::refuse, {}, bare}},
        {0, Option, false, {Outcome::record, Shortcut(0, {Shortcut::option}), {}}},
        {0, Shift | Command, false, {Outcome::record, Shortcut(0, {Shortcut::shift, Shortcut::command}), {}}},
        {0, Control | Function, false, {Outcome::record, Shortcut(0, {Shortcut::control}), {}}},
        {53, 0, false, {Outcome::cancel, {}, {}}},
        {53, capsLock, false, {Outcome::cancel, {}, {}}},
        {53, Shift, false, {Outcome::refuse, {}, bare}},
        {53, Shift, true, {Outcome::record, Shortcut(53, {Shortcut::shift}), {}}},
        {53, Control, false, {Outcome::record, Shortcut(53, {Shortcut::control}), {}}},
        {53, 0, true, {Outcome::cancel, {}, {}}},
        {48, 0, true, {Outcome::record, Shortcut(48), {}}},
        {48, Shift, true, {Outcome::record, Shortcut(48, {Shortcut::shift}), {}}},
        {124, 0, true, {Outcome::record, Shortcut(124), {}}},
        // Keys typing needs stand alone for no shortcut: letters, digits (the keypad's too),
        // Space, Enter (the keypad's too), with Shift or without.
        {0, 0, true, {Outcome::refuse, {}, typing}},
        {0, Shift | capsLock, true, {Outcome::refuse, {}, typing}},
        {18, Shift, true, {Outcome::refuse, {}, typing}},
        {83, 0, true, {Outcome::refuse, {}, typing}},
        {49, 0, true, {Outcome::refuse, {}, typing}},
        {36, 0, true, {Outcome::refuse, {}, typing}},
        {76, 0, true, {Outcome::refuse, {}, typing}},
        {0, Control, true, {Outcome::record, Shortcut(0, {Shortcut::control}), {}}},
        {49, Option, true, {Outcome::record, Shortcut(49, {Shortcut::option}), {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " flags 0x" << std::hex << c.flags
                                        << (c.allowsUnmodified ? " unmodified allowed" : ""));
        const Outcome got = ShortcutRecorder::decide(c.key, c.flags, c.allowsUnmodified);
        EXPECT_EQ(got.kind, c.outcome.kind);
        EXPECT_EQ(got.shortcut, c.outcome.shortcut);
        EXPECT_EQ(got.reason, c.outcome.reason);
    }

    // A shortcut another action has is refused, naming it; Escape still cancels.
    const Shortcut optionTab(48, {Shortcut::option});
    const auto holder = [&](const Shortcut& s) { return s == optionTab ? QStringLiteral("Suggest now") : QString(); };
    EXPECT_EQ(ShortcutRecorder::decide(48, Option, true, holder),
              (Outcome{Outcome::refuse, {}, QStringLiteral("Alt+Tab is already the shortcut for \u201CSuggest now\u201D.")}));
    EXPECT_EQ(ShortcutRecorder::decide(48, Option | Shift, true, holder).kind, Outcome::record);
    // A punctuation key is named after its mark, which alone in a sentence is easily missed.
    const auto backtick = [](const Shortcut& s) { return s.keyCode == 50 ? QStringLiteral("Accept everything") : QString(); };
    EXPECT_EQ(ShortcutRecorder::decide(50, 0, true, backtick).reason,
              QStringLiteral("` (backtick) is already the shortcut for \u201CAccept everything\u201D."));
    EXPECT_EQ(ShortcutRecorder::decide(50, Control, true, backtick).reason,
              QStringLiteral("Ctrl+` (backtick) is already the shortcut for \u201CAccept everything\u201D."));
    EXPECT_EQ(ShortcutRecorder::decide(53, 0, true, holder).kind, Outcome::cancel);
}

TEST_F(ShortcutRecorderTest, RefusesUnmodifiedKeysAndRecordsOptionA)
{
    QSignalSpy changed(recorder, &ShortcutRecorder::shortcutChanged);
    startRecording();
    press(Qt::Key_A);
    press(Qt::Key_A, Qt::ShiftModifier);
    press(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(beep.count, 3);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->shortcut(), kTab);

    press(Qt::Key_Shift, Qt::ShiftModifier); // a modifier alone waits for its key
    EXPECT_TRUE(recorder->isRecording());

    press(Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(recorder->shortcut(), Shortcut(0, {Shortcut::option}));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<Shortcut>(), Shortcut(0, {Shortcut::option}));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(tap.isRecordingShortcut());
    EXPECT_EQ(beep.count, 3);

    // None of those keys reached the text field or the window's Option-A shortcut.
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(triggered, 0);
    // Once recording stops, keys reach them again.
    press(Qt::Key_A, Qt::AltModifier);
    press(Qt::Key_B);
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("b"));
}

TEST_F(ShortcutRecorderTest, EscapeCancels)
{
    QSignalSpy changed(recorder, &ShortcutRecorder::shortcutChanged);
    for (bool allows : {false, true}) {
        recorder->setAllowsUnmodified(allows);
        startRecording();
        press(Qt::Key_Escape);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(tap.isRecordingShortcut());
    }
    EXPECT_EQ(recorder->shortcut(), kTab);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(beep.count, 0);
}

TEST_F(ShortcutRecorderTest, WithUnmodifiedKeysAllowedRecordsTabAndShiftTab)
{
    recorder->setShortcut(Shortcut(49, {Shortcut::control}));
    recorder->setAllowsUnmodified(true);
    startRecording();
    QWidget* focus = QApplication::focusWidget();
    press(Qt::Key_Tab);
    EXPECT_EQ(recorder->shortcut(), kTab);
    EXPECT_EQ(QApplication::focusWidget(), focus); // the Tab moved no focus

    startRecording();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(recorder->shortcut(), Shortcut(48, {Shortcut::shift}));
    EXPECT_EQ(beep.count, 0);
    EXPECT_FALSE(tap.isRecordingShortcut());
}

TEST_F(ShortcutRecorderTest, RecordingFlagClearedOnEveryWayOut)
{
    std::unique_ptr<ShortcutRecorder> second;
    QWidget other;
    const struct {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"second click", [&] { click(*recorder); }},
        {"Escape", [&] { press(Qt::Key_Escape); }},
        {"a recorded key", [&] { press(Qt::Key_K, Qt::ControlModifier); }},
        {"the pane changes", [&] { pages->setCurrentIndex(1); }},
        {"the window closes", [&] { window->close(); }},
        {"the window loses activation", [&] { show(other); }},
        {"the application deactivates", [&] { emit qApp->applicationStateChanged(Qt::ApplicationInactive); }},
        {"another recorder starts",
         [&] {
             second = std::make_unique<ShortcutRecorder>(kTab, false, tap, beep);
             second->show();
             click(*second);
             EXPECT_TRUE(second->isRecording());
             EXPECT_FALSE(recorder->isRecording());
             second.reset(); // destroyed while recording
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        pages->setCurrentIndex(0);
        show(*window);
        edit->clear();
        startRecording();
        way.leave();
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(tap.isRecordingShortcut());
        // The monitor went with it: keys reach the field again.
        show(*window);
        edit->setFocus();
        press(Qt::Key_X);
        EXPECT_EQ(edit->text(), QStringLiteral("x"));
    }

    // Destroyed while recording.
    edit->clear();
    startRecording();
    delete recorder;
    EXPECT_FALSE(tap.isRecordingShortcut());
    press(Qt::Key_Y);
    EXPECT_EQ(edit->text(), QStringLiteral("y"));
}

TEST_F(ShortcutRecorderTest, KeysPassTheEventTapWhileRecording)
{
    // The completion controller would swallow Tab; while recording it never sees it.
    int handled = 0;
    tap.onKeyDown = [&](uint16_t, uint64_t, const QString&) {
        ++handled;
        return KeyTap::Decision::consume;
    };
    ASSERT_TRUE(tap.start());
    startRecording();
    sim.userKey(48, QStringLiteral("\t"));
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(sim.swallowedEvents().isEmpty());
    press(Qt::Key_Escape);
    sim.userKey(48, QStringLiteral("\t"));
    EXPECT_EQ(handled, 1);
}

TEST_F(ShortcutRecorderTest, DrawsTheShortcutOrTheRecordingPrompt)
{
    // Record-symbol red: far from the accent, the labels and either background.
    const auto redInk = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = test::pixel(image, x, y);
                count += c.red() > 180 && c.green() < 140 && c.blue() < 140;
            }
        return count;
    };
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        test::UiScope ui(scheme);
        const QColor background = Theme::windowBackground(scheme);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, background);
        host.setPalette(palette);
        auto* r = new ShortcutRecorder(Shortcut(0, {Shortcut::option}), false, tap, beep, &host);
        r->move(10, 10);
        host.resize(300, 60);
        host.show();
        const auto shot = [&] {
            r->resize(r->sizeHint());
            return host.grab().toImage();
        };
        // Left of the centred label only the fill shows; the border is the first pixel inside.
        const auto fillAt = [&](const QImage& img) { return test::pixel(img, 10 + 4, 10 + r->height() / 2); };
        const auto borderAt = [&](const QImage& img) { return test::pixel(img, 10, 10 + r->height() / 2); };

        const QSize idle = r->sizeHint();
        EXPECT_EQ(idle.width(), 110); // "Alt+A" is narrower than the minimum
        QImage img = shot();
        EXPECT_PRED3(test::near, fillAt(img), test::over(Theme::opacity(Theme::primary(scheme), 0.06), background), 3);
        EXPECT_PRED3(test::near, borderAt(img),
                     test::over(Theme::opacity(Theme::primary(scheme), 0.12), test::over(Theme::opacity(Theme::primary(scheme), 0.06), background)), 3);
        EXPECT_EQ(redInk(img), 0);

        click(*r);
        img = shot();
        EXPECT_GT(r->sizeHint().width(), idle.width()); // "Type shortcut…" and the symbol
        EXPECT_PRED3(test::near, fillAt(img), test::over(Theme::opacity(Theme::accent(scheme), 0.15), background), 3);
        EXPECT_PRED3(test::near, borderAt(img), Theme::accent(scheme), 3);
        EXPECT_GT(redInk(img), 10);
        click(*r);
    }
}

} // namespace
