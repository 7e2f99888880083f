// The settings window's frame: panes and their raw values, the selected pane, a fresh pane per
// switch, the sidebar's hover and update button, and the status chip's rule and refresh.
#include "Settle.h"
#include "Core/Completion/CompletionEngine.h"
#include "Core/Settings/Settings.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/PaneScaffold.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Typography.h"
#include "UI/Components/Badge.h"
#include "UI/Gallery/OnboardingGalleryServices.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "Platform/Sim/ScriptedSystemModel.h"
#include "UI/Settings/ModelCard.h"
#include "UI/Settings/ModelPane.h"
#include "UI/Components/SettingRow.h"
#include "UI/Settings/Sidebar.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Settings/StatusChip.h"
#include "Platform/LoginItem.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/FileModes.h"
#include "TestSupport/Files.h"
#include "TestSupport/QtPrinters.h"
#include "TestSupport/TempDir.h"
#include "UI/Support/UiProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(SettingsPane, RawValuesRoundTripCaseSensitively)
{
    QStringList raws;
    for (SettingsPane pane : SettingsPanes::all()) {
        raws << SettingsPanes::rawValue(pane);
        EXPECT_EQ(SettingsPanes::fromRawValue(SettingsPanes::rawValue(pane)), pane);
    }
    EXPECT_EQ(raws, QStringList({"general", "model", "completions", "corrections", "shortcuts", "personalization",
                                 "context", "apps", "statistics", "about"}));
    EXPECT_EQ(SettingsPanes::title(SettingsPane::apps), "Apps & Websites");
    for (const char* bad : {"General", "APPS", "", " general", "settings"})
        EXPECT_FALSE(SettingsPanes::fromRawValue(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(StatusChip, FirstRuleThatAppliesWins)
{
    const CompletionEngine::Status ready = SettingsGalleryServices::readyStatus();
    CompletionEngine::Status loading;
    loading.chip = QStringLiteral("Loading…");
    using K = Badge::Kind;
    struct Case {
        bool trusted;
        bool engineReady;
        bool enabled;
        bool paused;
        StatusChip::Line line;
    } cases[] = {
        {false, false, false, true, {"Needs Accessibility", K::bad}},
        {false, true, true, false, {"Needs Accessibility", K::bad}},
        {true, false, false, true, {"Loading…", K::warn}},
        {true, true, false, true, {"Turned off", K::neutral}},
        {true, true, true, true, {"Paused", K::warn}},
        {true, true, true, false, {ready.chip, K::good}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusChip::line(c.trusted, c.engineReady ? ready : loading, c.enabled, c.paused), c.line)
            << c.trusted << c.engineReady << c.enabled << c.paused;
}

class SettingsWindow : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
};

// Every line of text the window shows, joined.
QString shownText(QWidget& root)
{
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root))
            texts << label->text();
    return texts.join(u'\n');
}

TEST_F(SettingsWindow, SaysWhenTheSettingsCouldNotBeReadOrCannotBeSaved)
{
    const struct {
        const char* name;
        QByteArray stored;
    } cases[] = {
        {"good file (control)", R"({"disabledDomains":["bank.example"]})"},
        {"cut short", R"({"disabledDomains":["bank.ex)"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const QString file = dir.file(QStringLiteral("app.moxly.Moxly.json"));
        test::writeFile(file, c.stored);
        JsonFileUserDefaults defaults(dir.path());
        const QString autostart = dir.file(QStringLiteral("autostart"));
        QDir().mkpath(autostart);
        LoginItem loginItem(autostart, QStringLiteral("/usr/bin/moxly"));
        Settings settings(Settings::Environment{&defaults, &fake.base.clock, &loginItem, [] { return false; },
                                                [] { return QStringLiteral("Ada"); }});
        UiServices ui = fake.base.services;
        ui.settings = &settings;
        SettingsServices services = fake.services;
        services.ui = &ui;
        SettingsView view(services);
        test::grab(view, {900, 660});
        const bool damaged = c.stored.endsWith("ex");
        EXPECT_EQ(shownText(view).contains(file + QStringLiteral(".unreadable")), damaged) << c.name << "\n"
            << shownText(view).toStdString();

        // A folder that takes no new file: the change that is not kept is told, with the reason.
        test::setMode(dir.path(), 0500);
        {
            test::FileModesBind modes;
            settings.setLearnLocally(false);
        }
        test::setMode(dir.path(), 0700);
        test::grab(view, {900, 660});
        EXPECT_TRUE(shownText(view).contains(dir.path())) << c.name << "\n" << shownText(view).toStdString();
        EXPECT_TRUE(shownText(view).contains(QStringLiteral("Permission denied"))) << c.name;

        // Once a change is kept again, that line goes.
        settings.setLearnLocally(true);
        test::grab(view, {900, 660});
        EXPECT_FALSE(shownText(view).contains(QStringLiteral("Permission denied"))) << c.name;
        EXPECT_EQ(shownText(view).contains(file + QStringLiteral(".unreadable")), damaged) << c.name;

        // Launching at login that cannot be switched on says so too, until it can.
        test::setMode(autostart, 0500);
        {
            test::FileModesBind modes;
            settings.setLaunchAtLogin(true);
        }
        test::setMode(autostart, 0700);
        test::grab(view, {900, 660});
        EXPECT_TRUE(shownText(view).contains(autostart)) << c.name << "\n" << shownText(view).toStdString();
        settings.setLaunchAtLogin(true);
        test::grab(view, {900, 660});
        EXPECT_FALSE(shownText(view).contains(autostart)) << c.name;
    }
}

TEST_F(SettingsWindow, OpensOnTheSelectedPaneAndBuildsAFreshPanePerSwitch)
{
    fake.model.setPane(SettingsPane::shortcuts);
    SettingsView view(fake.services);
    test::grab(view, {900, 660});
    QPointer<PaneScaffold> first = qobject_cast<PaneScaffold*>(view.paneView());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel()->text(), "Shortcuts");
    EXPECT_TRUE(view.sidebar()->row(SettingsPane::shortcuts)->isSelectedRow());

    fake.model.setPane(SettingsPane::about);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(qobject_cast<PaneScaffold*>(view.paneView())->titleLabel()->text(), "About");
    QPointer<QWidget> about = view.paneView();
    fake.model.setPane(SettingsPane::about); // the same pane again: nothing changes
    EXPECT_EQ(view.paneView(), about.data());
    // Back again: a pane of its own, the one before it gone (a new pane may well take the freed
    // address of an old one, so the guarded pointers tell, not the addresses).
    fake.model.setPane(SettingsPane::shortcuts);
    EXPECT_TRUE(about.isNull());
    ASSERT_TRUE(qobject_cast<PaneScaffold*>(view.paneView()));
    EXPECT_EQ(qobject_cast<PaneScaffold*>(view.paneView())->titleLabel()->text(), "Shortcuts");
    EXPECT_FALSE(view.sidebar()->row(SettingsPane::about)->isSelectedRow());

    test::click(*view.sidebar()->row(SettingsPane::context), {20, 10});
    EXPECT_EQ(fake.model.pane(), SettingsPane::context);
    EXPECT_EQ(view.shownPane(), SettingsPane::context);
}

TEST_F(SettingsWindow, EveryTextIsInTheRoundedDesignOnEveryPane)
{
    const QString rounded = Typography::familyName(Typography::Family::rounded);
    SettingsView view(fake.services);
    test::grab(view, {900, 660});
    for (SettingsPane pane : SettingsPanes::all()) {
        SCOPED_TRACE(SettingsPanes::rawValue(pane).toStdString());
        fake.model.setPane(pane); // a pane made while the window is shown
        QCoreApplication::processEvents();
        int labels = 0;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisibleTo(&view))
                continue;
            ++labels;
            EXPECT_EQ(QFontInfo(label->font()).family(), rounded) << label->text().toStdString();
        }
        EXPECT_GT(labels, 0);
        for (QLineEdit* field : view.findChildren<QLineEdit*>())
            EXPECT_EQ(QFontInfo(field->font()).family(), rounded);
    }
}

TEST_F(SettingsWindow, HoverStaysWithTheRowWhoseEnterCameLast)
{
    Sidebar sidebar(fake.services);
    sidebar.rowEntered(SettingsPane::general);
    sidebar.rowEntered(SettingsPane::model); // B's enter before A's leave
    sidebar.rowLeft(SettingsPane::general);
    EXPECT_EQ(sidebar.hover(), SettingsPane::model);
    EXPECT_TRUE(sidebar.row(SettingsPane::model)->isHoveredRow());
    EXPECT_FALSE(sidebar.row(SettingsPane::general)->isHoveredRow());
    sidebar.rowLeft(SettingsPane::model);
    EXPECT_FALSE(sidebar.hover().has_value());
}

TEST_F(SettingsWindow, UpdateButtonOnlyWhileAnUpdateIsStaged)
{
    Sidebar sidebar(fake.services);
    test::grab(sidebar, {224, 660});
    for (const UpdateState& state : {UpdateState::idle(), UpdateState::checking(), UpdateState::upToDate(),
                                     UpdateState::available("2.0"), UpdateState::downloading("2.0"),
                                     UpdateState::failed("no network")}) {
        fake.updates.setState(state);
        EXPECT_FALSE(sidebar.updateButton()->isVisible()) << state.debugDescription().toStdString();
    }
    fake.updates.setState(UpdateState::ready("2.0"));
    EXPECT_TRUE(sidebar.updateButton()->isVisible());
    EXPECT_EQ(sidebar.updateButton()->text(), "Update to 2.0");
    sidebar.updateButton()->click();
    EXPECT_EQ(fake.updates.installs, 1);
}

TEST_F(SettingsWindow, WithoutAModelTheChipSaysNoneIsDownloadedAndFitsItsPill)
{
    fake.status = OnboardingGalleryServices::unavailableStatus();
    Sidebar sidebar(fake.services);
    test::grab(sidebar, {Sidebar::width, 720});
    const Badge* badge = sidebar.chip()->findChild<Badge*>();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), "No model downloaded");
    EXPECT_GE(badge->width(), badge->sizeHint().width());
    EXPECT_LE(badge->geometry().right(), sidebar.chip()->contentsRect().right()) << "the pill cuts its text";
}

TEST_F(SettingsWindow, ChipFollowsSettingsAtOnceAndPermissionAtTheNextPoll)
{
    StatusChip chip(fake.services);
    test::grab(chip, {200, 40});
    EXPECT_EQ(chip.shownLine().text, fake.status.chip);

    fake.base.settings().setCompletionsEnabled(false);
    settle();
    EXPECT_EQ(chip.shownLine().text, "Turned off");
    fake.base.settings().setCompletionsEnabled(true);
    fake.base.settings().setPausedUntil(QDateTime::currentDateTime().addSecs(3600));
    settle();
    EXPECT_EQ(chip.shownLine().text, "Paused");
    fake.base.settings().setPausedUntil(std::nullopt);
    settle();

    fake.permissions.trusted = false;
    fake.base.clock.advance(StatusChip::pollMs - 1);
    EXPECT_EQ(chip.shownLine().text, fake.status.chip);
    fake.base.clock.advance(1);
    EXPECT_EQ(chip.shownLine(), (StatusChip::Line{"Needs Accessibility", Badge::Kind::bad}));
}

// One download, one figure: the Model pane's status, the model's card and the sidebar's pill read
// the same percentage after every announcement of the store, without waiting for their polls.
TEST_F(SettingsWindow, EveryPlaceShowsTheSameFigureForADownload)
{
    ScriptedSystemModel systemModel;
    systemModel.setAvailability(SystemModel::Availability::unavailable(SystemModel::UnavailableReason::notEligible));
    CompletionEngine::Environment environment;
    environment.resolvedSpec = [] { return std::optional<LocalModelSpec>(); };
    environment.state = [] { return LocalEngineHost::State::idle(); };
    environment.activeDownload = [this] { return fake.models.activeDownload(); };
    environment.model = &systemModel;
    environment.settings = &fake.base.settings();
    CompletionEngine engine(std::move(environment));
    fake.services.engineStatus = [&engine] { return engine.status(); };
    fake.services.appleStatus = [&engine] { return engine.appleStatus(); };

    fake.model.setPane(SettingsPane::model);
    SettingsView view(fake.services);
    test::grab(view, {900, 640});
    auto* pane = view.findChild<ModelPane*>();
    ASSERT_TRUE(pane);
    const LocalModelSpec fast = ModelCatalog::fast();
    ModelCard* card = nullptr;
    for (ModelCard* c : pane->modelCards())
        if (c->spec().id == fast.id)
            card = c;
    ASSERT_TRUE(card);
    const Badge* pill = view.sidebar()->chip()->findChild<Badge*>();
    ASSERT_TRUE(pill);

    const QRegularExpression figure(QStringLiteral("(\\d+)%"));
    auto figureIn = [&](const QString& text) {
        const QRegularExpressionMatch match = figure.match(text);
        return match.hasMatch() ? match.captured(1) : QStringLiteral("none in \"%1\"").arg(text);
    };
    for (const int64_t received : {13, 15, 25, 26, 36, 38}) {
        fake.models.set(fast.id, ModelState::downloading(received * 1000 + 400, 100'000));
        settle();
        const QString expected = QString::number(received);
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(figureIn(pane->statusRow()->titleLabel()->text()), expected);
        EXPECT_EQ(figureIn(card->progressLabel()->text()), expected);
        EXPECT_EQ(figureIn(pill->text()), expected);
    }
}

// A pill narrower than its words shortens them and keeps its figure whole, inside the pill.
TEST_F(SettingsWindow, ANarrowPillShortensItsWordsAndKeepsItsFigure)
{
    for (const QString& title : {QStringLiteral("Downloading Mox Fast\u2026 25%"), QStringLiteral("Downloading Mox Plus\u2026 100%")}) {
        SCOPED_TRACE(title.toStdString());
        fake.status.isReady = false;
        fake.status.title = fake.status.chip = title;
        Sidebar sidebar(fake.services);
        test::grab(sidebar, {Sidebar::width, 720});
        const Badge* badge = sidebar.chip()->findChild<Badge*>();
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text(), title);
        EXPECT_LE(badge->geometry().right(), sidebar.chip()->contentsRect().right()) << "the pill cuts its text";
        const QString figure = title.section(u' ', -1);
        EXPECT_TRUE(badge->shownText().endsWith(u' ' + figure)) << badge->shownText().toStdString();
        EXPECT_TRUE(badge->shownText().startsWith(QStringLiteral("Downloading"))) << badge->shownText().toStdString();
    }
    // Words that fit are left whole.
    Badge roomy(QStringLiteral("Downloading Mox Fast\u2026 25%"), Badge::Kind::warn);
    test::grab(roomy, {400, 30});
    EXPECT_EQ(roomy.shownText(), roomy.text());
}

} // namespace
} // namespace moxly
