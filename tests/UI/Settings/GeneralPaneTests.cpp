// The General pane: its headline and detail tables, today's tiles, the setup rows and their
// buttons, the login switch, the word-count row, and the poll and activation refreshes.
#include "Settle.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/Mascot.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Theme.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Components/SymbolLabel.h"
#include "UI/Settings/AboutPane.h"
#include "UI/Settings/ContextPane.h"
#include "UI/Settings/GeneralPane.h"
#include "UI/Menu/MenuHeaderView.h"
#include "UI/Settings/StatTile.h"
#include "TestSupport/QtPrinters.h"
#include "UI/Support/UiProbe.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(GeneralPaneText, HeroTitleAndDetailFollowTheFirstRule)
{
    CompletionEngine::Status ready = SettingsGalleryServices::readyStatus();
    CompletionEngine::Status none;
    none.detail = QStringLiteral("Download a model to start.");
    struct Case {
        bool trusted, engine, enabled, paused;
        const char* title;
        const char* detail;
        bool rocks;
    } cases[] = {
        {false, true, true, false, "Mox needs one permission", "Grant Accessibility access below to start.", false},
        {false, false, false, true, "Mox needs one permission", "Grant Accessibility access below to start.", false},
        {true, false, true, false, "Mox needs an engine", "Download a model to start.", false},
        {true, true, true, true, "Mox is taking a break", "Suggestions and corrections appear as you type, in every app.", false},
        {true, true, true, false, "Mox is ready to help!", "Suggestions and corrections appear as you type, in every app.", true},
        {true, true, false, false, "Mox is napping", "Flip the switch to wake Mox up and bring suggestions back.", false},
        {true, true, false, true, "Mox is napping", "Flip the switch to wake Mox up and bring suggestions back.", false},
    };
    for (const Case& c : cases) {
        const auto& status = c.engine ? ready : none;
        EXPECT_EQ(GeneralPane::heroTitle(c.trusted, status, c.enabled, c.paused), c.title);
        EXPECT_EQ(GeneralPane::heroDetail(c.trusted, status, c.enabled), c.detail);
        EXPECT_EQ(GeneralPane::rocks(c.trusted, status, c.enabled, c.paused), c.rocks) << c.title;
    }
}

TEST(GeneralPaneText, TimeSavedFromAcceptedCharacters)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0s"}, {100, "30s"}, {199, "59s"}, {2000, "10 min"}, {300, "2 min"}, {11900, "60 min"}, {24000, "2.0 h"},
    };
    for (const auto& [chars, text] : cases)
        EXPECT_EQ(GeneralPane::timeSaved(chars), text) << chars;
    EXPECT_EQ(MenuHeaderView::minutesString(2.5), "3 min"); // halves away from zero
}

class GeneralPaneTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    Settings& settings = fake.base.settings();
};

TEST_F(GeneralPaneTest, TilesShowTodayAndNoFixesAsZero)
{
    fake.base.services.stats->recordAccept(QStringLiteral("hello there"));
    GeneralPane pane(fake.services);
    test::grab(pane, {676, 1200});
    EXPECT_EQ(pane.tiles()[0]->value(), "2");
    EXPECT_EQ(pane.tiles()[2]->value(), "0");
    fake.base.services.stats->recordFix();
    settle();
    EXPECT_EQ(pane.tiles()[2]->value(), "1");
}

TEST_F(GeneralPaneTest, HeroSwitchIsGoodAndLargerAndItsTwoLinesSitTogether)
{
    GeneralPane pane(fake.services);
    test::grab(pane, {676, 1200});
    EXPECT_EQ(pane.masterSwitch()->tint(), Theme::good());
    EXPECT_DOUBLE_EQ(pane.masterSwitch()->scale(), 1.15);
    EXPECT_EQ(pane.masterSwitch()->size(), QSize(44, 26));
    // The headline and the detail line 3 apart, both centred against the mascot.
    const QRect title = pane.heroTitleLabel()->geometry(), detail = pane.heroDetailLabel()->geometry();
    EXPECT_EQ(detail.top() - title.bottom() - 1, 3);
    const int lines = (title.top() + detail.bottom()) / 2;
    EXPECT_NEAR(lines, pane.heroMascot()->geometry().center().y(), 2);
}

TEST_F(GeneralPaneTest, SetupRowsOfferWhatIsMissingAndSwitchToTheModelPane)
{
    fake.permissions.trusted = false;
    fake.permissions.screen = false;
    fake.status = {};
    fake.status.title = QStringLiteral("No engine");
    fake.status.engineName = CompletionEngine::systemModelName() + u' ';
    GeneralPane pane(fake.services);
    test::grab(pane, {676, 1200});
    EXPECT_EQ(pane.heroTitleLabel()->text(), "Mox needs one permission");
    EXPECT_FALSE(pane.heroMascot()->wags());
    EXPECT_EQ(pane.engineRow()->tile()->symbol(), "cpu.fill"); // only the exact name gets the other symbol

    auto button = [](SettingRow* row) { return qobject_cast<BrandButton*>(row->trailing()); };
    ASSERT_TRUE(button(pane.engineRow()));
    EXPECT_EQ(button(pane.engineRow())->text(), "Choose Model");
    button(pane.engineRow())->click();
    EXPECT_EQ(fake.model.pane(), SettingsPane::model);
    ASSERT_TRUE(button(pane.accessibilityRow()));
    button(pane.accessibilityRow())->click();
    EXPECT_EQ(fake.permissions.accessibilityRequests, 1);
    button(pane.screenRow())->click();
    EXPECT_EQ(fake.permissions.screenRequests, 1);
    EXPECT_EQ(pane.accessibilityRow()->titleLabel()->text(), "Accessibility access needed"); // the button changes nothing

    // Granted in the system: the next tick shows it; the mascot rocks once everything works.
    fake.permissions.trusted = true;
    fake.status = SettingsGalleryServices::readyStatus();
    fake.base.clock.advance(GeneralPane::pollMs);
    EXPECT_EQ(pane.accessibilityRow()->titleLabel()->text(), "Accessibility access granted");
    auto* badge = qobject_cast<Badge*>(pane.accessibilityRow()->trailing());
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), "Granted");
    EXPECT_EQ(pane.heroTitleLabel()->text(), "Mox is ready to help!");
    EXPECT_TRUE(pane.heroMascot()->wags());
}

// Every text the widget shows: its labels' and its buttons'.
QStringList textsOf(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    for (const SymbolLabel* label : widget.findChildren<SymbolLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>())
        texts << button->text();
    return texts;
}

// Screen reading is off until the user turns it on: the setup row says whether it is on and, once
// it is, whether the desktop lets Moxly capture the screen; its button turns it on (asking for
// capture only when needed), and the Context pane's switch shows the same. Nothing calls it by
// another system's name.
TEST_F(GeneralPaneTest, ScreenRowShowsWhetherScreenReadingIsOn)
{
    const struct {
        const char* name;
        std::optional<bool> chosen; // none: the user never chose
        bool allowed;
        QString title;
        QString trailing;
        bool button;
        int requests; // after the button, if any, was clicked
    } cases[] = {
        {"never chosen, capture allowed", std::nullopt, true, "Screen reading is off", "Turn On", true, 0},
        {"never chosen, no capture", std::nullopt, false, "Screen reading is off", "Turn On", true, 1},
        {"turned off", false, true, "Screen reading is off", "Turn On", true, 0},
        {"on, capture allowed", true, true, "Screen reading is on", "On", false, 0},
        {"on, no capture", true, false, "Screen capture access needed", "Grant", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsGalleryServices fresh;
        Settings& s = fresh.base.settings();
        if (c.chosen)
            s.setUseScreenshotContext(*c.chosen);
        fresh.permissions.screen = c.allowed;
        GeneralPane general(fresh.services);
        ContextPane context(fresh.services);
        test::grab(general, {676, 1200});
        test::grab(context, {676, 900});
        EXPECT_EQ(general.screenRow()->titleLabel()->text(), c.title);
        EXPECT_EQ(context.findChildren<Toggle*>().at(1)->isChecked(), c.chosen.value_or(false));
        for (const QString& text : textsOf(general) + textsOf(context))
            EXPECT_FALSE(text.contains(QStringLiteral("Screen Recording"), Qt::CaseInsensitive)) << text.toStdString();

        QWidget* trailing = general.screenRow()->trailing();
        if (!c.button) {
            auto* badge = qobject_cast<Badge*>(trailing);
            ASSERT_TRUE(badge);
            EXPECT_EQ(badge->text(), c.trailing);
            continue;
        }
        auto* button = qobject_cast<BrandButton*>(trailing);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), c.trailing);
        button->click();
        settle();
        EXPECT_TRUE(s.useScreenshotContext());
        EXPECT_EQ(fresh.permissions.screenRequests, c.requests);
        EXPECT_EQ(context.findChildren<Toggle*>().at(1)->isChecked(), true);
        if (c.allowed) {
            EXPECT_EQ(general.screenRow()->titleLabel()->text(), "Screen reading is on");
        }
    }
}

TEST_F(GeneralPaneTest, ActivationRereadsScreenButNotTrust)
{
    settings.setUseScreenshotContext(true);
    fake.permissions.screen = false;
    GeneralPane pane(fake.services);
    test::grab(pane, {676, 1200});
    fake.permissions.screen = true;
    fake.permissions.trusted = false;
    pane.applicationActivated();
    EXPECT_EQ(pane.screenRow()->titleLabel()->text(), "Screen reading is on");
    EXPECT_EQ(pane.accessibilityRow()->titleLabel()->text(), "Accessibility access granted");
}

// A copy that cannot replace itself cannot install updates: the switch shows off and cannot be
// turned on, with the reason About gives, and the stored choice is left alone.
TEST_F(GeneralPaneTest, UpdateSwitchShowsTheTruthWhereThisCopyCannotUpdate)
{
    for (const bool replaceable : {true, false}) {
        SCOPED_TRACE(replaceable ? "replaceable" : "cannot replace itself");
        fake.updates.replaceable = replaceable;
        settings.setAutomaticUpdates(true);
        GeneralPane pane(fake.services);
        test::grab(pane, {676, 1200});
        ToggleRow* row = pane.updatesRow();
        EXPECT_EQ(row->toggle()->isChecked(), replaceable);
        EXPECT_EQ(row->toggle()->isEnabled(), replaceable);
        EXPECT_EQ(row->subtitleLabel()->text(),
                  replaceable ? QStringLiteral("Checked every few hours; installed when you're not typing.")
                              : AboutPane::updateLine(UpdateState::idle(), false));
        row->toggle()->click();
        settle();
        EXPECT_EQ(settings.automaticUpdates(), !replaceable);
        EXPECT_EQ(row->toggle()->isChecked(), false);
    }
}

TEST_F(GeneralPaneTest, SwitchesWriteAtOnceAndWordCountGreysWithoutTheIcon)
{
    GeneralPane pane(fake.services);
    test::grab(pane, {676, 1200});
    pane.loginRow()->toggle()->click();
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_TRUE(pane.loginRow()->toggle()->isChecked());
    pane.loginRow()->toggle()->click();
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_FALSE(pane.loginRow()->toggle()->isChecked());

    // The word count shows in one place only, and the row says which.
    EXPECT_TRUE(pane.wordCountRow()->subtitleLabel()->text().contains("tooltip"));
    settings.setShowWordCountInMenuBar(true);
    settings.setShowMenuBarIcon(false);
    settle();
    EXPECT_FALSE(pane.wordCountRow()->isEnabled());
    EXPECT_TRUE(settings.showWordCountInMenuBar());

    pane.masterSwitch()->click();
    EXPECT_FALSE(settings.completionsEnabled());
    settle();
    EXPECT_EQ(pane.heroTitleLabel()->text(), "Mox is napping");
}

} // namespace
} // namespace moxly
