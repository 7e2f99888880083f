#include "ShellFixtures.h"

#include "Support/SerialQueue.h"

#include <gmock/gmock.h>
#include <thread>

namespace moxly {
namespace {

using test::ShellFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using StartUp = ShellFixture;
using TrustPoll = ShellFixture;
using StatusRedraw = ShellFixture;
using Addresses = ShellFixture;
using Windows = ShellFixture;
using Diagnostics = ShellFixture;
using Updates = ShellFixture;

const QStringList onboardingOpens = {"activate", "open onboarding", "regular", "activate"};

QStringList concat(std::initializer_list<QStringList> parts)
{
    QStringList all;
    for (const QStringList& p : parts)
        all += p;
    return all;
}

TEST_F(StartUp, OrderOnboardingAndTrustQuestionByUserAndPermission)
{
    struct Case {
        bool onboarded, trusted;
        QStringList expected;
        bool polling;
    };
    const QStringList services = {"setupStatusItem", "startEngineHost", "startController"};
    const Case cases[] = {
        // A new user gets the onboarding whatever the permission says; the trust question of
        // step 6 is asked only for an onboarded user (the last one before startUpdater is the poll's).
        {false, false, concat({services, onboardingOpens, {"trusted?", "startUpdater"}}), true},
        {false, true, concat({services, onboardingOpens, {"trusted?", "startUpdater"}}), false},
        {true, false, concat({services, {"trusted?"}, onboardingOpens, {"trusted?", "startUpdater"}}), true},
        {true, true, concat({services, {"trusted?", "trusted?", "startUpdater"}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "onboarded " << c.onboarded << " trusted " << c.trusted);
        settings.setHasCompletedOnboarding(c.onboarded);
        trusted = c.trusted;
        host.setActivationPolicy(ActivationPolicy::accessory);
        auto delegate = make();
        take();
        delegate->applicationDidFinishLaunching();
        EXPECT_THAT(take(), ElementsAreArray(c.expected));
        EXPECT_EQ(delegate->isWaitingForTrust(), c.polling);
        EXPECT_EQ(host.activationPolicy(), c.onboarded && c.trusted ? ActivationPolicy::accessory : ActivationPolicy::regular);
        // A second call does nothing.
        delegate->applicationDidFinishLaunching();
        EXPECT_THAT(take(), IsEmpty());
    }
}

TEST_F(StartUp, LaunchLineIsBuiltOnlyWhileLogging)
{
    settings.setHasCompletedOnboarding(true);
    trusted = true;
    auto quiet = make();
    quiet->applicationDidFinishLaunching();
    EXPECT_FALSE(take().contains("status"));
    EXPECT_EQ(logText(), QString());

    setLogging(true);
    auto delegate = make();
    delegate->applicationDidFinishLaunching();
    EXPECT_THAT(take(), ElementsAre("setupStatusItem", "trusted?", "status", "startEngineHost", "startController",
                                    "trusted?", "trusted?", "startUpdater"));
    EXPECT_TRUE(logText().endsWith(
        " launch trusted=true model=Status(isReady: true, title: \"Ready\", detail: \"Says \\\"hi\\\"\", chip: \"On\", "
        "engineName: \"Mox Lite\")\n"))
        << logText().toStdString();
}

TEST_F(TrustPoll, GrantedOnTheThirdTickAttachesOnceAndStops)
{
    setLogging(true);
    settings.setHasCompletedOnboarding(true);
    auto delegate = make();
    delegate->applicationDidFinishLaunching();
    take();

    for (int tick = 1; tick <= 2; ++tick) {
        clock.advance(999);
        EXPECT_THAT(take(), IsEmpty());
        clock.advance(1);
        EXPECT_THAT(take(), ElementsAre("trusted?")) << tick;
    }
    trusted = true;
    clock.advance(1000);
    EXPECT_THAT(take(), ElementsAre("trusted?", "startKeyTap", "attachToFrontmost", "updateStatusItem"));
    EXPECT_FALSE(delegate->isWaitingForTrust());
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_TRUE(logText().endsWith(" accessibility granted\n"));
}

TEST_F(TrustPoll, WaitsWithoutLimitAndNeverStartsWhenTrustedAtLaunch)
{
    settings.setHasCompletedOnboarding(true);
    auto waiting = make();
    waiting->applicationDidFinishLaunching();
    take();
    clock.advance(3600 * 1000);
    EXPECT_EQ(take().count("trusted?"), 3600);
    EXPECT_TRUE(waiting->isWaitingForTrust());
    // Gone with the delegate.
    waiting.reset();
    clock.advance(10000);
    EXPECT_THAT(take(), IsEmpty());

    setLogging(true);
    trusted = true;
    auto ready = make();
    ready->applicationDidFinishLaunching();
    take();
    EXPECT_FALSE(ready->isWaitingForTrust());
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_FALSE(logText().contains("accessibility granted"));
}

TEST_F(StatusRedraw, ABurstOfChangesRedrawsOnce150msAfterTheLast)
{
    settings.setHasCompletedOnboarding(true);
    trusted = true;
    auto delegate = make();
    delegate->applicationDidFinishLaunching();
    take();

    // Five changes within 100 ms, from both the settings and the statistics.
    settings.setCompletionsEnabled(false);
    clock.advance(25);
    stats.recordShown();
    clock.advance(25);
    settings.setShowWordCountInMenuBar(true);
    clock.advance(25);
    stats.recordAccept("two words");
    clock.advance(25);
    settings.setCompletionsEnabled(true);
    clock.advance(149);
    EXPECT_THAT(take(), IsEmpty());
    clock.advance(1);
    EXPECT_THAT(take(), ElementsAre("updateStatusItem"));
    clock.advance(5000);
    EXPECT_THAT(take(), IsEmpty());

    // A later single change redraws again.
    settings.setGhostOpacity(0.3);
    clock.advance(150);
    EXPECT_THAT(take(), ElementsAre("updateStatusItem"));
}

TEST_F(Addresses, EachAddressOpensItsWindowAndPane)
{
    struct Case {
        QStringList urls;
        QStringList windows; // opened or raised, in order
        QString pane;        // last pane selected ("" for none)
        bool asks = false;
    };
    const Case cases[] = {
        {{"moxly://settings/model"}, {"settings"}, "model"},
        {{"moxly://settings/"}, {"settings"}, "general"},
        {{"moxly://settings"}, {"settings"}, "general"},
        {{"moxly://settings/nothing"}, {"settings"}, "general"},
        {{"moxly://settings/Model"}, {"settings"}, "general"},
        {{"moxly://Settings/model"}, {"settings"}, "general"},
        {{"moxly://settings//mo/del"}, {"settings"}, "model"},
        {{"moxly://settings/mo%64el"}, {"settings"}, "model"},
        {{"moxly://settings/statistics?pane=about#apps"}, {"settings"}, "statistics"},
        {{"moxly://user@settings:80/apps"}, {"settings"}, "apps"},
        {{"moxly://"}, {"settings"}, "general"},
        {{"moxly:settings"}, {"settings"}, "general"},
        {{"moxly:///model"}, {"settings"}, "general"},
        {{"moxly://elsewhere/model"}, {"settings"}, "general"},
        {{"moxly://practice"}, {"practice"}, ""},
        {{"moxly://onboarding"}, {"onboarding"}, ""},
        {{"moxly://diagnose"}, {}, "", true},
        {{"MOXLY://practice"}, {}, ""},
        {{"Moxly://settings/model"}, {}, ""},
        {{"https://practice"}, {}, ""},
        {{"moxlyx://practice"}, {}, ""},
        {{""}, {}, ""},
        {{"moxly://practice", "MOXLY://settings", "moxly://settings/about"}, {"practice", "settings"}, "about"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urls.join(' ').toStdString());
        pane.clear();
        host.specs.clear();
        host.questions.clear();
        auto delegate = make();
        delegate->open(c.urls);
        QStringList opened;
        for (const WindowSpec& spec : host.specs)
            opened << spec.key;
        EXPECT_EQ(opened, c.windows);
        EXPECT_EQ(pane, c.pane);
        EXPECT_EQ(host.questions.size(), c.asks ? 1 : 0);
        take();
    }
}

TEST_F(Addresses, DiagnoseFromOutsideAsksFirstTheMenuDoesNot)
{
    auto delegate = make();
    delegate->open({"moxly://diagnose", "moxly://diagnose"});
    ASSERT_EQ(host.questions.size(), 2);
    EXPECT_EQ(host.questions[0].text, "Copy a report of the focused field to the clipboard?");
    EXPECT_EQ(host.questions[0].acceptTitle, "Copy");
    EXPECT_THAT(take(), ElementsAre("confirm", "confirm"));
    // Cancelled: the second answer never comes. Accepted: the report starts.
    host.questions[0].accept();
    EXPECT_THAT(take(), ElementsAre("notice Click into the field… report in 4s [stethoscope]"));

    delegate->diagnoseFocusedField();
    EXPECT_THAT(take(), ElementsAre("notice Click into the field… report in 4s [stethoscope]"));
}

TEST_F(Addresses, HandedOverArgumentsOpenInOrderOrReopen)
{
    auto delegate = make();
    delegate->handOver({"--verbose", "moxly://practice", "notes.txt", "moxly://settings/model"});
    EXPECT_THAT(take(), ElementsAre("activate", "open practice", "regular", "activate", "pane model", "activate",
                                    "open settings", "regular", "activate"));
    // No address: a reopen, which always shows the settings on General.
    delegate->handOver({});
    EXPECT_THAT(take(), ElementsAre("pane general", "activate", "raise settings"));
    delegate->handOver({"plain"});
    EXPECT_THAT(take(), ElementsAre("pane general", "activate", "raise settings"));
}

TEST_F(Windows, PolicyFollowsTheOpenWindowsAndRaisingChangesNothing)
{
    auto delegate = make();
    delegate->showSettings("statistics");
    delegate->showPlayground();
    EXPECT_EQ(host.activationPolicy(), ActivationPolicy::regular);
    take();

    // Raising an open window: the pane is written first, the policy is not touched.
    delegate->showSettings("about");
    delegate->showPlayground();
    EXPECT_THAT(take(), ElementsAre("pane about", "activate", "raise settings", "activate", "raise practice"));

    host.close("settings");
    EXPECT_THAT(take(), ElementsAre("close settings"));
    EXPECT_EQ(host.activationPolicy(), ActivationPolicy::regular);
    EXPECT_THAT(delegate->windows(), ElementsAre("practice"));
    host.close("practice");
    EXPECT_THAT(take(), ElementsAre("close practice", "accessory"));
    EXPECT_THAT(delegate->windows(), IsEmpty());

    // Opening again after closing creates a new window.
    delegate->showPlayground();
    EXPECT_THAT(take(), ElementsAre("activate", "open practice", "regular", "activate"));

    // The specs the host was given.
    ASSERT_GE(host.specs.size(), 2);
    EXPECT_EQ(host.specs[0], WindowSpec::of(WindowKind::settings));
    EXPECT_EQ(host.specs[0].title, "Moxly Settings");
    EXPECT_EQ(host.specs[0].size, QSize(900, 660));
    EXPECT_EQ(host.specs[1].title, "Practice");
    EXPECT_TRUE(host.specs[1].resizable);
}

TEST_F(Windows, FinishingTheOnboardingClosesItAndReopenShowsGeneral)
{
    std::function<void()> finish;
    ShellServices s = services();
    s.onboardingContent = [&finish](std::function<void()> f) {
        finish = std::move(f);
        return nullptr;
    };
    auto delegate = std::make_unique<AppDelegate>(s);
    delegate->showOnboarding();
    ASSERT_TRUE(finish);

    // Reopening shows the settings on General even while the onboarding is open.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_EQ(pane, "general");
    EXPECT_THAT(delegate->windows(), UnorderedElementsAre("onboarding", "settings"));
    host.close("settings");
    take();

    // The last window: finishing turns the application back into an accessory.
    finish();
    EXPECT_THAT(take(), ElementsAre("close onboarding", "accessory"));
    finish();
    EXPECT_THAT(take(), IsEmpty());

    // The action holds the delegate weakly.
    delegate->showOnboarding();
    delegate.reset();
    take();
    finish();
    EXPECT_THAT(take(), IsEmpty());
}

TEST_F(Diagnostics, ReportIsBuiltOnTheQueueThenCopiedLoggedAndAnnouncedOnMain)
{
    setLogging(true);
    SerialQueue ax(QStringLiteral("moxly.ax"));
    std::thread::id builtOn;
    ShellServices s = services();
    s.onAXQueue = [&ax](std::function<void()> job) { ax.async(std::move(job)); };
    s.diagnose = [&builtOn] {
        builtOn = std::this_thread::get_id();
        return QStringLiteral("role: AXTextArea\nvalue: \"hello\"");
    };
    auto delegate = std::make_unique<AppDelegate>(s);
    delegate->diagnoseFocusedField();
    EXPECT_THAT(take(), ElementsAre("notice Click into the field… report in 4s [stethoscope]"));
    // The steps do not hold the delegate.
    delegate.reset();

    clock.advance(3999);
    ax.sync([] {});
    EXPECT_EQ(builtOn, std::thread::id());
    clock.advance(1);
    ASSERT_TRUE(clock.waitFor([&] { return pasteboard.text.has_value(); }));
    EXPECT_NE(builtOn, std::this_thread::get_id());
    EXPECT_EQ(pasteboard.writer, std::this_thread::get_id());
    EXPECT_EQ(*pasteboard.text, "role: AXTextArea\nvalue: \"hello\"");
    EXPECT_THAT(take(), ElementsAre("notice Diagnostics copied to clipboard [doc.on.clipboard]"));
    EXPECT_TRUE(logText().endsWith(" diagnose:\nrole: AXTextArea\nvalue: \"hello\"\n"));
}

// Every outcome of an update action chosen in the tray is told, with no window open too: being up
// to date and a found update by the updater's own notices, a failure by the settings window on
// About, where its reason stands. What the schedule's checks find opens nothing.
TEST_F(Updates, TheOutcomeOfAnUpdateActionFromTheTrayIsTold)
{
    UpdateState state = UpdateState::idle();
    ShellServices s = services();
    s.updaterState = [&state] { return state; };
    s.checkForUpdates = [this](bool user) { events << QStringLiteral("check ") + (user ? "user" : "schedule"); };
    s.installUpdate = [this] { events << QStringLiteral("installNow"); };
    AppDelegate delegate(s);
    const auto choose = [&](const QString& title) {
        for (const StatusMenuEntry& entry : delegate.menuNeedsUpdate())
            if (entry.title.startsWith(title)) {
                take(); // what building the menu asked
                entry.handler();
                return;
            }
        ADD_FAILURE() << "no entry " << title.toStdString();
    };
    const QStringList aboutOpens = {"pane about", "activate", "open settings", "regular", "activate"};
    const UpdateState failed = UpdateState::failed(QStringLiteral("Couldn't connect to the update server."));

    const struct {
        const char* name;
        UpdateState before;
        QString entry;
        QString action;
        QList<UpdateState> then;
        QStringList told;
    } cases[] = {
        {"up to date", UpdateState::idle(), "Check for Updates", "check user",
         {UpdateState::checking(), UpdateState::upToDate()}, {}},
        {"no connection", UpdateState::idle(), "Check for Updates", "check user",
         {UpdateState::checking(), failed}, aboutOpens},
        {"again after a failure", failed, "Check for Updates", "check user", {UpdateState::checking(), failed}, aboutOpens},
        {"found, downloaded, installing", UpdateState::upToDate(), "Check for Updates", "check user",
         {UpdateState::checking(), UpdateState::available("1.5"), UpdateState::downloading("1.5"), UpdateState::ready("1.5")},
         {}},
        {"found, the download fails", UpdateState::idle(), "Check for Updates", "check user",
         {UpdateState::checking(), UpdateState::available("1.5"), UpdateState::downloading("1.5"), failed}, aboutOpens},
        {"an offered update this copy cannot install", UpdateState::available("1.5"), "Update 1.5", "installNow",
         {failed}, aboutOpens},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = c.before;
        choose(c.entry);
        EXPECT_THAT(take(), ElementsAre(c.action));
        for (const UpdateState& next : c.then) {
            state = next;
            delegate.updaterStateChanged(next);
        }
        EXPECT_EQ(take(), c.told);
        EXPECT_EQ(pane, c.told.isEmpty() ? QString() : QStringLiteral("about"));
        if (delegate.windows().contains("settings"))
            host.close("settings");
        pane.clear();
        take();

        // Told once: what follows, as the schedule's next failure, opens nothing.
        delegate.updaterStateChanged(UpdateState::checking());
        delegate.updaterStateChanged(failed);
        EXPECT_THAT(take(), IsEmpty());
    }
}

TEST_F(StartUp, RelaunchStartsTheReopenThenQuitsEvenWhenItFails)
{
    auto delegate = make();
    delegate->relaunch();
    EXPECT_THAT(take(), ElementsAre("startRelaunch", "quit"));
    delegate->terminate();
    EXPECT_THAT(take(), ElementsAre("quit"));
}

} // namespace
} // namespace moxly
