// The updater's schedule, checks, greeting and published state, on the virtual clock with a fake
// release lookup.
#include "UpdaterFixture.h"

#include "Core/Local/HubRequest.h"
#include "StandInHub.h"

#include <QSignalSpy>
#include <functional>

namespace moxly {

namespace {

using test::Notice;
using test::release;
using test::UpdaterTest;

TEST_F(UpdaterTest, OutcomesOfACheck)
{
    struct Case {
        const char* name;
        bool user;
        bool automaticUpdates;
        std::optional<UpdateRelease> found;
        UpdateState state;
        std::vector<QString> staged;
        bool installed;
        std::vector<Notice> notices;
    };
    const Notice upToDate{QStringLiteral("Moxly is up to date (1.4)"), QStringLiteral("checkmark.circle")};
    const Notice downloading{QStringLiteral("Downloading Moxly 1.5…"), QStringLiteral("arrow.down.circle")};
    const Notice updating{QStringLiteral("Updating to Moxly 1.5…"), QStringLiteral("arrow.triangle.2.circlepath")};
    const Case cases[] = {
        {"user, nothing found", true, true, std::nullopt, UpdateState::failed(Updater::unreachableMessage), {}, false, {}},
        {"automatic, nothing found", false, true, std::nullopt, UpdateState::idle(), {}, false, {}},
        {"user, newer: download and install", true, false, release("1.5"), UpdateState::ready("1.5"), {"1.5"}, true,
         {downloading, updating}},
        {"automatic, newer, user typing: staged only", false, true, release("1.10"), UpdateState::ready("1.10"), {"1.10"}, false, {}},
        {"automatic updates off: stays available", false, false, release("1.5"), UpdateState::available("1.5"), {}, false, {}},
        {"user, same version", true, true, release("1.4.0"), UpdateState::upToDate(), {}, false, {upToDate}},
        {"automatic, older version", false, true, release("1.3.9"), UpdateState::upToDate(), {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(QStringLiteral("1.4"));
        settings.setAutomaticUpdates(c.automaticUpdates);
        answer = c.found;
        notices.clear();
        stages.clear();
        launches.clear();
        QSignalSpy checkedSpy(updater.get(), &Updater::lastCheckedChanged);
        main.advance(60'000);
        lastKeyAt = main.now();

        checkAndSettle(c.user);
        EXPECT_EQ(updater->state(), c.state);
        EXPECT_EQ(stagedVersions(), c.staged);
        EXPECT_EQ(launches.size(), c.installed ? 1u : 0u);
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(updater->latest(), c.found);
        EXPECT_EQ(updater->lastChecked(), main.currentDateTime()) << "set with or without a result";
        EXPECT_EQ(checkedSpy.count(), 1);
    }
}

TEST_F(UpdaterTest, ACheckTheUserAskedForTellsWhatWentWrongInPlainWords)
{
    tools::StandInHub hub;
    qputenv(HubRequest::caFileVariable, QByteArray::fromStdString(hub.caFile()));
    hub.serve("/releases/latest.json", {500, "down for maintenance"});
    hub.serve("/repos/moxly-app/moxly/releases/latest", {403, R"({"message":"rate limited"})"});
    const auto sourcesAt = [&](const std::string& origin) {
        UpdateConfiguration c;
        c.feedURL = QUrl(QString::fromStdString(origin + "/releases/latest.json"));
        c.repository = QStringLiteral("moxly-app/moxly");
        c.apiOrigin = QString::fromStdString(origin);
        c.ghCandidates = {dir.file(QStringLiteral("no-gh/gh"))};
        return c;
    };
    // A port nothing listens on: the connection is refused, as without a network.
    const std::string nowhere = "https://127.0.0.1:1";
    const QString buildTree = dir.file(QStringLiteral("build/Sources/App"));
    test::writeScript(buildTree + QStringLiteral("/moxly"), "exit 0\n");
    const struct {
        const char* name;
        std::optional<UpdateConfiguration> sources;
        std::optional<UpdateRelease> found;
        QString program;
        QString message;
    } cases[] = {
        {"no connection", sourcesAt(nowhere), {}, {},
         QStringLiteral("Couldn't connect to the update server. Check your internet connection and try again.")},
        {"the server answers with errors", sourcesAt(hub.origin()), {}, {},
         QStringLiteral("The update server answered with an error. Try again later.")},
        {"a newer release for a copy that cannot replace itself", {}, release("1.5"), buildTree + QStringLiteral("/moxly"),
         QStringLiteral("Moxly 1.5 is available, but this copy can't replace itself here: it does not run from an "
                        "installed Moxly.app folder. Install Moxly with the install command from the README to get updates.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sources = c.sources;
        answer = c.found;
        program = c.program;
        stages.clear();
        make(QStringLiteral("1.4"));
        checkAndSettle(true);
        EXPECT_EQ(updater->state(), UpdateState::failed(c.message));
        EXPECT_EQ(stagedVersions(), std::vector<QString>{}) << "nothing is downloaded";
    }
    qunsetenv(HubRequest::caFileVariable);
}

// A check asked for while a scheduled one runs starts no second lookup: the running check becomes
// the user's, and its outcome is told as for theirs. Another scheduled check changes nothing.
TEST_F(UpdaterTest, ACheckAskedForDuringAScheduledOneMakesItTheUsers)
{
    const Notice upToDate{QStringLiteral("Moxly is up to date (1.4)"), QStringLiteral("checkmark.circle")};
    const Notice downloading{QStringLiteral("Downloading Moxly 1.5…"), QStringLiteral("arrow.down.circle")};
    const Notice updating{QStringLiteral("Updating to Moxly 1.5…"), QStringLiteral("arrow.triangle.2.circlepath")};
    const struct {
        const char* name;
        std::function<void(Updater&)> ask;
        std::optional<UpdateRelease> found;
        UpdateState state;
        bool installed;
        std::vector<Notice> notices;
    } cases[] = {
        {"asked, newer: installed at once", [](Updater& u) { u.check(true); }, release("1.5"), UpdateState::ready("1.5"),
         true, {downloading, updating}},
        {"install chosen, newer", [](Updater& u) { u.installNow(); }, release("1.5"), UpdateState::ready("1.5"), true,
         {downloading, updating}},
        {"asked, nothing found: told why", [](Updater& u) { u.check(true); }, std::nullopt,
         UpdateState::failed(Updater::unreachableMessage), false, {}},
        {"asked, same version: told", [](Updater& u) { u.check(true); }, release("1.4"), UpdateState::upToDate(), false,
         {upToDate}},
        {"scheduled again, newer: staged only", [](Updater& u) { u.check(false); }, release("1.5"),
         UpdateState::ready("1.5"), false, {}},
        {"scheduled again, nothing found", [](Updater& u) { u.check(false); }, std::nullopt, UpdateState::idle(), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(QStringLiteral("1.4"));
        answer = c.found;
        notices.clear();
        stages.clear();
        launches.clear();
        {
            std::lock_guard lock(gateMutex);
            fetches = 0;
        }
        lastKeyAt = main.now();
        close();
        updater->check(false);
        ASSERT_TRUE(main.waitFor([&] { return fetchCount() == 1; }));

        c.ask(*updater);
        main.runUntilIdle();
        EXPECT_EQ(updater->state(), UpdateState::checking());

        open();
        settle();
        EXPECT_EQ(fetchCount(), 1) << "no second lookup";
        EXPECT_EQ(updater->state(), c.state);
        EXPECT_EQ(launches.size(), c.installed ? 1u : 0u);
        EXPECT_EQ(notices, c.notices);
    }
}

// A later scheduled check is the schedule's own again.
TEST_F(UpdaterTest, TheNextScheduledCheckIsNotTheUsers)
{
    answer.reset();
    close();
    updater->check(false);
    ASSERT_TRUE(main.waitFor([&] { return fetchCount() == 1; }));
    updater->check(true);
    open();
    settle();
    EXPECT_EQ(updater->state(), UpdateState::failed(Updater::unreachableMessage));

    checkAndSettle(false);
    EXPECT_EQ(updater->state(), UpdateState::idle());
}

TEST_F(UpdaterTest, AStagedReleaseIsInstalledByTheUserAndLeftAloneByTheSchedule)
{
    makeReady();
    updater->check(false);
    EXPECT_TRUE(launches.empty());
    updater->check(true);
    EXPECT_EQ(launches.size(), 1u);
    main.runUntilIdle();
    ThreadPool::shared().waitForDone();
    EXPECT_EQ(fetchCount(), 0) << "nothing is fetched";
    EXPECT_FALSE(updater->isBusy());
    EXPECT_EQ(updater->state(), UpdateState::ready("1.5"));
    EXPECT_EQ(updater->lastChecked(), std::nullopt);
}

TEST_F(UpdaterTest, GreetsANewerVersionOnce)
{
    struct Case {
        const char* name;
        std::optional<const char*> lastRun;
        bool greeted;
    };
    const Case cases[] = {
        {"first launch", std::nullopt, false},
        {"after an older version", "1.3", true},
        {"same version again", "1.4", false},
        {"after a newer version (downgrade)", "1.10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(Settings::lastRunVersionKey);
        if (c.lastRun)
            defaults.set(Settings::lastRunVersionKey, QString::fromUtf8(*c.lastRun));
        make(QStringLiteral("1.4"));
        notices.clear();
        updater->start();
        main.advance(Updater::greetingDelayMs - 1);
        EXPECT_TRUE(notices.empty());
        main.advance(1);
        const std::vector<Notice> greeting{{QStringLiteral("Moxly updated to 1.4"), QStringLiteral("checkmark.circle")}};
        EXPECT_EQ(notices, c.greeted ? greeting : std::vector<Notice>());
        EXPECT_EQ(defaults.string(Settings::lastRunVersionKey), QStringLiteral("1.4"));
    }
    // The next launch of the same version says nothing.
    make(QStringLiteral("1.4"));
    notices.clear();
    updater->start();
    main.advance(Updater::greetingDelayMs);
    EXPECT_TRUE(notices.empty());
}

TEST_F(UpdaterTest, ChecksTwentySecondsAfterStartThenEverySixHours)
{
    updater->start();
    main.advance(Updater::firstCheckDelayMs - 1);
    EXPECT_EQ(fetchCount(), 0);
    main.advance(1);
    EXPECT_EQ(updater->state(), UpdateState::checking());
    settle();
    EXPECT_EQ(fetchCount(), 1);
    EXPECT_EQ(updater->state(), UpdateState::idle()) << "an automatic check that finds nothing";

    main.advance(Updater::checkIntervalMs - Updater::firstCheckDelayMs - 1);
    EXPECT_EQ(fetchCount(), 1);
    for (int round = 2; round <= 3; ++round) {
        main.advance(1);
        settle();
        EXPECT_EQ(fetchCount(), round);
        main.advance(Updater::checkIntervalMs - 1);
    }
    EXPECT_EQ(Updater::checkIntervalMs, 6 * 3600 * 1000);
}

TEST_F(UpdaterTest, TimersAndLookupsDoNotKeepTheUpdaterAlive)
{
    defaults.set(Settings::lastRunVersionKey, QStringLiteral("1.0"));
    make(QStringLiteral("1.4"));
    updater->start();
    close();
    answer = release("1.5");
    updater->check(true);
    ASSERT_TRUE(main.waitFor([&] { return fetchCount() == 1; }));
    updater.reset();
    open();
    ThreadPool::shared().waitForDone();
    main.advance(Updater::checkIntervalMs * 2);
    EXPECT_EQ(fetchCount(), 1);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(stagedVersions().empty());
}

} // namespace
} // namespace moxly
