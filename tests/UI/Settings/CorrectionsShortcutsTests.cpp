// The Corrections pane (example cards, fix mode and its subtitles) and the Shortcuts pane
// (recorders that refuse or take bare keys, Restore Defaults by keyboard shape).
#include "Settle.h"
#include "Core/Settings/Settings.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/UserDefaults.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/BrandSegmented.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Theme.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Overlays/FixPill.h"
#include "UI/Settings/CorrectionsPane.h"
#include "UI/Settings/ShortcutsPane.h"
#include "UI/ShortcutRecorder.h"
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

TEST_F(PanesTest, BareLettersBeepOnModifierRowsAndRecordOnAcceptRows)
{
    ShortcutsPane pane(fake.services);
    pane.resize(676, 1000);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    struct Row {
        ShortcutRecorder* recorder;
        Shortcut (Settings::*get)() const;
        bool takesBareKeys;
    } rows[] = {
        {pane.acceptWordRecorder(), &Settings::acceptWordShortcut, true},
        {pane.acceptFullRecorder(), &Settings::acceptFullShortcut, true},
        {pane.toggleRecorder(), &Settings::toggleShortcut, false},
        {pane.forceRecorder(), &Settings::forceShortcut, false},
    };
    for (const Row& row : rows) {
        const Shortcut before = (settings.*row.get)();
        const int beeps = fake.base.beeps.count;
        QTest::mouseClick(row.recorder, Qt::LeftButton);
        ASSERT_TRUE(row.recorder->isRecording());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &pane, Qt::Key_K);
        if (row.takesBareKeys) {
            EXPECT_FALSE(row.recorder->isRecording());
            EXPECT_EQ((settings.*row.get)(), Shortcut(40)); // K
            EXPECT_EQ(fake.base.beeps.count, beeps);
        } else {
            EXPECT_TRUE(row.recorder->isRecording());
            EXPECT_EQ((settings.*row.get)(), before);
            EXPECT_EQ(fake.base.beeps.count, beeps + 1);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &pane, Qt::Key_Escape);
        }
    }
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
    EXPECT_EQ(pane.recorderRows()[3]->subtitleLabel()->color(), Theme::bad());
    EXPECT_NE(pane.recorderRows()[2]->subtitleLabel()->text(), ShortcutsPane::takenText);

    settings.setForceShortcut(Shortcut(1, {Shortcut::control, Shortcut::option}));
    settle();
    EXPECT_EQ(pane.recorderRows()[3]->subtitleLabel()->text(), subtitle);
    EXPECT_NE(pane.recorderRows()[3]->subtitleLabel()->color(), Theme::bad());
}

} // namespace
} // namespace moxly
