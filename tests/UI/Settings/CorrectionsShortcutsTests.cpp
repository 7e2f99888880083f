// The Corrections pane (example cards, fix mode and its subtitles) and the Shortcuts pane
// (recorders that refuse keys typing needs, bare anytime keys and shortcuts another action has,
// saying why; Restore Defaults by keyboard shape).
#include "Settle.h"
#include "Core/Settings/Settings.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/UserDefaults.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/BrandSegmented.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Theme.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Overlays/FixPill.h"
#include "UI/Settings/CorrectionsPane.h"
#include "UI/Settings/ShortcutsPane.h"
#include "UI/ShortcutRecorder.h"
#include "TestSupport/QtPrinters.h"
#include "UI/Support/UiProbe.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace moxly {
namespace {

const QString tabGlyph = Shortcut(48).displayString();

TEST(CorrectionsText, SubtitlePerFixModeNamesTheKeyByItsGlyphs)
{
    EXPECT_EQ(CorrectionsPane::fixModeSubtitle(FixMode::off, Shortcut(48)), "Typos are left alone.");
    EXPECT_EQ(CorrectionsPane::fixModeSubtitle(FixMode::suggest, Shortcut(48)),
              "A small card offers the fix; press " + tabGlyph + " to apply.");
    const Shortcut optionTab(48, {Shortcut::option});
    EXPECT_EQ(CorrectionsPane::fixModeSubtitle(FixMode::suggest, optionTab),
              "A small card offers the fix; press " + optionTab.displayString() + " to apply.");
    EXPECT_EQ(CorrectionsPane::fixModeSubtitle(FixMode::auto_, Shortcut(48)),
              "Obvious one-letter slips are corrected the moment you finish the word.");
}

class PanesTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    Settings& settings = fake.base.settings();
};

TEST_F(PanesTest, FixModeOffChangesOnlyTheSubtitle)
{
    settings.setFixMode(FixMode::suggest);
    CorrectionsPane pane(fake.services);
    test::grab(pane, {676, 1000});
    ASSERT_EQ(pane.examples().size(), 2);
    EXPECT_EQ(pane.examples()[0]->hint(), "tab");
    EXPECT_EQ(pane.exampleLine()->text(),
              "Press " + tabGlyph + " to apply, or keep typing to ignore. Esc dismisses it for good.");
    pane.fixMode()->setSelection(QStringLiteral("off"));
    emit pane.fixMode()->selectionChanged(QStringLiteral("off"));
    EXPECT_EQ(settings.fixMode(), FixMode::off);
    settle();
    EXPECT_EQ(pane.fixRow()->subtitleLabel()->text(), "Typos are left alone.");
    EXPECT_TRUE(pane.examples()[0]->isVisible());
    EXPECT_TRUE(pane.examples()[1]->isVisible());

    settings.setAcceptWordShortcut(Shortcut(36));
    settle();
    EXPECT_EQ(pane.examples()[1]->hint(), "enter");
}

// Without a system model grammar cannot be proofread: the switch shows off and cannot be turned
// on, saying why, no line claims grammar runs on a model, and neither the header nor the example
// cards promise grammar fixes. The stored choice is left alone.
TEST_F(PanesTest, ProofreadingSwitchShowsOffWhereThereIsNoSystemModel)
{
    for (const auto status : {CompletionEngine::AppleStatus::ready, CompletionEngine::AppleStatus::notEligible}) {
        const bool model = status == CompletionEngine::AppleStatus::ready;
        SCOPED_TRACE(model ? "system model" : "none");
        fake.appleStatus = status;
        settings.setGrammarFix(true);
        CorrectionsPane pane(fake.services);
        test::grab(pane, {676, 1000});
        ToggleRow* row = pane.grammarRow();
        EXPECT_EQ(row->toggle()->isChecked(), model);
        EXPECT_EQ(row->toggle()->isEnabled(), model);
        EXPECT_EQ(row->subtitleLabel()->text().startsWith("Linux has no system model"), !model);
        row->toggle()->click();
        settle();
        EXPECT_EQ(settings.grammarFix(), !model);
        for (const QLabel* label : pane.findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains("grammar uses")) << label->text().toStdString();
        EXPECT_EQ(pane.subtitleLabel()->text(),
                  model ? "Moxly fixes typos and grammar as you write — never silently unless you ask it to."
                        : "Moxly fixes spelling and capitalization as you write — never silently unless you ask it to.");
        ASSERT_EQ(pane.examples().size(), 2);
        EXPECT_EQ(pane.examples()[0]->fix().kind, Fix::Kind::spelling);
        EXPECT_EQ(pane.examples()[1]->fix().kind, model ? Fix::Kind::grammar : Fix::Kind::capitalization);
    }
}

TEST_F(PanesTest, RecordersRefuseKeysTypingNeedsBareAnytimeKeysAndTakenShortcutsSayingWhy)
{
    ShortcutsPane pane(fake.services);
    pane.resize(676, 1000);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &pane, key, mods);
    };
    const auto shortcuts = [&] {
        return QList<Shortcut>{settings.acceptWordShortcut(), settings.acceptFullShortcut(), settings.toggleShortcut(),
                               settings.forceShortcut()};
    };
    const QString typing = QStringLiteral(
        "Letters, digits, Space and Enter are needed for typing: choose another key or add Ctrl, Alt or Super.");
    const QString bare = QStringLiteral("Add Ctrl, Alt or Super: a key on its own would be taken from every application.");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    ShortcutRecorder* const recorders[] = {pane.acceptWordRecorder(), pane.acceptFullRecorder(), pane.toggleRecorder(),
                                           pane.forceRecorder()};
    const struct {
        const char* name;
        int row; // accept word, accept everything, on/off, suggest now
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString reason;
    } cases[] = {
        {"a letter to accept everything", 1, Qt::Key_A, none, typing},
        {"Shift and a letter to accept a word", 0, Qt::Key_K, Qt::ShiftModifier, typing},
        {"a digit", 1, Qt::Key_5, none, typing},
        {"Space", 0, Qt::Key_Space, none, typing},
        {"Enter", 1, Qt::Key_Return, none, typing},
        {"a bare key to turn completions on or off", 2, Qt::Key_K, none, bare},
        {"Shift and a key to suggest now", 3, Qt::Key_Right, Qt::ShiftModifier, bare},
        {"accepting a word's key to accept everything", 1, Qt::Key_Tab, none,
         QStringLiteral("Tab is already the shortcut for \u201CAccept next word\u201D.")},
        {"on/off's keys to suggest now", 3, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier,
         QStringLiteral("Ctrl+Alt+C is already the shortcut for \u201CTurn completions on/off\u201D.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutRecorder* recorder = recorders[c.row];
        SettingRow* row = pane.recorderRows()[c.row];
        const QString subtitle = row->subtitleLabel()->text();
        const QList<Shortcut> before = shortcuts();
        const int beeps = fake.base.beeps.count;
        QTest::mouseClick(recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
        press(c.key, c.mods);
        settle();
        EXPECT_TRUE(recorder->isRecording());
        EXPECT_EQ(shortcuts(), before);
        EXPECT_EQ(fake.base.beeps.count, beeps + 1);
        EXPECT_EQ(row->subtitleLabel()->text(), c.reason);
        EXPECT_EQ(row->subtitleLabel()->color(), ThemedLabel::toneColor(Tone::bad));
        // Once recording ends, the row reads as before.
        press(Qt::Key_Escape, none);
        settle();
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(row->subtitleLabel()->text(), subtitle);
    }

    // A bare key that typing does without is taken for accepting; a modified one anytime.
    QTest::mouseClick(pane.acceptFullRecorder(), Qt::LeftButton);
    press(Qt::Key_Right, none);
    EXPECT_EQ(settings.acceptFullShortcut(), Shortcut(124));
    QTest::mouseClick(pane.forceRecorder(), Qt::LeftButton);
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(settings.forceShortcut(), Shortcut(40, {Shortcut::control, Shortcut::option}));
}

TEST_F(PanesTest, RestoreDefaultsWritesTheFourValuesByKeyboardShape)
{
    const auto previous = KeyboardLayout::current();
    for (const bool iso : {false, true}) {
        KeyboardLayout::setCurrent(FixedKeyboardLayout::us(iso));
        ShortcutsPane pane(fake.services);
        settings.setAcceptWordShortcut(Shortcut(1));
        settings.setAcceptFullShortcut(Shortcut(2));
        settings.setToggleShortcut(Shortcut(3, {Shortcut::command}));
        settings.setForceShortcut(Shortcut(4, {Shortcut::command}));
        settings.setTabShortcutsEnabled(false);
        pane.restoreButton()->click();
        EXPECT_EQ(settings.acceptWordShortcut(), Shortcut(48));
        EXPECT_EQ(settings.acceptFullShortcut(), Shortcut(iso ? 10 : 50));
        EXPECT_EQ(settings.toggleShortcut(), Shortcut(8, Shortcut::Mods(6)));
        EXPECT_EQ(settings.forceShortcut(), Shortcut(49, Shortcut::Mods(6)));
        EXPECT_FALSE(settings.tabShortcutsEnabled());
        EXPECT_EQ(pane.acceptFullRecorder()->shortcut(), Shortcut(iso ? 10 : 50));
    }
    KeyboardLayout::setCurrent(previous);
}

TEST_F(PanesTest, AShortcutAnotherProgramHoldsSaysSoInItsRowUntilRecordedAnew)
{
    ShortcutsPane pane(fake.services);
    test::grab(pane, {676, 1000});
    const QString subtitle = pane.recorderRows()[3]->subtitleLabel()->text();
    settings.setTakenShortcuts({settings.forceShortcut()});
    settle();
    EXPECT_EQ(pane.recorderRows()[3]->subtitleLabel()->text(), ShortcutsPane::takenText);
    EXPECT_EQ(pane.recorderRows()[3]->subtitleLabel()->color(), ThemedLabel::toneColor(Tone::bad));
    EXPECT_NE(pane.recorderRows()[2]->subtitleLabel()->text(), ShortcutsPane::takenText);

    settings.setForceShortcut(Shortcut(1, {Shortcut::control, Shortcut::option}));
    settle();
    EXPECT_EQ(pane.recorderRows()[3]->subtitleLabel()->text(), subtitle);
    EXPECT_NE(pane.recorderRows()[3]->subtitleLabel()->color(), ThemedLabel::toneColor(Tone::bad));
}

} // namespace
} // namespace moxly
