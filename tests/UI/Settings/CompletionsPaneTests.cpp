// The Completions pane: the length cards, the sliders that show stored values without writing
// them, the wait row's subtitle, the key hint, the on-demand subtitle and the Escape picker.
#include "Settle.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Settings/CompletionsPane.h"
#include "UI/Settings/GhostPreview.h"
#include "UI/Settings/LengthCard.h"
#include "UI/Support/UiProbe.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QSlider>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(CompletionsText, SampleSplitsAtTheArrowKeepingTheSpaces)
{
    EXPECT_EQ(LengthCard::sampleParts(QStringLiteral("…the upd→ate")), std::make_pair(QString("…the upd"), QString("ate")));
    EXPECT_EQ(LengthCard::sampleParts(QStringLiteral("…I think we → should move forward")),
              std::make_pair(QString("…I think we "), QString(" should move forward")));
    EXPECT_EQ(LengthCard::sampleParts(QStringLiteral("no arrow")), std::make_pair(QString("no arrow"), QString()));
}

TEST(CompletionsText, WaitSubtitleAndPreviewHint)
{
    EXPECT_EQ(CompletionsPane::waitSubtitle(87.6), "Average model latency: 87 ms");
    EXPECT_EQ(CompletionsPane::waitSubtitle(0), "Lower is snappier; higher is calmer.");
    const std::pair<Shortcut, QString> hints[] = {
        {Shortcut(48), "tab"},
        {Shortcut(36), "enter"},
        {Shortcut(124), QString::fromUtf8("→")},
        {Shortcut(48, {Shortcut::option}), Shortcut(48, {Shortcut::option}).displayString()},
        {Shortcut(0), Shortcut(0).displayString()}, // a letter
    };
    for (const auto& [shortcut, text] : hints)
        EXPECT_EQ(CompletionsPane::previewHint(true, shortcut), text) << shortcut.keyCode;
    EXPECT_EQ(CompletionsPane::previewHint(false, Shortcut(48)), std::nullopt);
}

class CompletionsPaneTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    Settings& settings = fake.base.settings();
};

TEST_F(CompletionsPaneTest, OneLengthCardSelectedAndClickingStoresIt)
{
    CompletionsPane pane(fake.services);
    test::grab(pane, {676, 1400});
    auto selected = [&] {
        int n = 0;
        for (LengthCard* c : pane.lengthCards())
            n += c->isSelected();
        return n;
    };
    EXPECT_EQ(selected(), 1);
    pane.lengthCards()[2]->click();
    EXPECT_EQ(settings.length(), CompletionLength::medium);
    settle();
    EXPECT_EQ(selected(), 1);
    EXPECT_TRUE(pane.lengthCards()[2]->isSelected());
}

TEST_F(CompletionsPaneTest, SlidersShowStoredValuesWithoutWritingThemBack)
{
    settings.setGhostOpacity(0.95); // outside the slider's range
    CompletionsPane pane(fake.services);
    test::grab(pane, {676, 1400});
    settle();
    EXPECT_EQ(settings.debounceMs(), 15);
    EXPECT_EQ(settings.ghostOpacity(), 0.95);
    EXPECT_EQ(pane.waitLabel()->text(), "15 ms");
    EXPECT_EQ(pane.waitSlider()->value(), 15);

    // A user's move writes every step, on multiples of 10.
    pane.waitSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(settings.debounceMs(), 30);
    pane.waitSlider()->setValue(104);
    EXPECT_EQ(settings.debounceMs(), 100);
    settle();
    EXPECT_EQ(pane.waitLabel()->text(), "100 ms");
    pane.opacitySlider()->setValue(20);
    EXPECT_DOUBLE_EQ(settings.ghostOpacity(), 0.2);
    settle();
    EXPECT_DOUBLE_EQ(pane.preview()->opacity(), 0.2);
}

TEST_F(CompletionsPaneTest, SubtitlesAndPickerFollowTheStore)
{
    fake.base.services.stats->recordLatency(87.6);
    CompletionsPane pane(fake.services);
    test::grab(pane, {676, 1400});
    EXPECT_EQ(pane.waitRow()->subtitleLabel()->text(), "Average model latency: 87 ms");
    EXPECT_EQ(pane.onDemandRow()->subtitleLabel()->text(),
              QStringLiteral("Suggest only when you press ") + QStringLiteral("Ctrl+Alt+Space."));
    settings.setForceShortcut(Shortcut(1, {Shortcut::command}));
    settings.setShowKeyHint(false);
    settle();
    EXPECT_EQ(pane.onDemandRow()->subtitleLabel()->text(),
              QStringLiteral("Suggest only when you press ") + Shortcut(1, {Shortcut::command}).displayString() + ".");
    EXPECT_EQ(pane.preview()->hint(), std::nullopt);

    EXPECT_LE(pane.escapePicker()->maximumWidth(), 250);
    pane.escapePicker()->activated(2);
    EXPECT_EQ(settings.escapeBehavior(), EscapeBehavior::passthrough);
    settings.setEscapeBehavior(EscapeBehavior::pauseInApp);
    settle();
    EXPECT_EQ(pane.escapePicker()->currentIndex(), 1);
}

} // namespace
} // namespace moxly
