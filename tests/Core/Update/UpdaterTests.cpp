// The updater's schedule, checks, greeting and published state, on the virtual clock with a fake
// release lookup.
#include "Core/Settings/Settings.h"
#include "Core/Update/Updater.h"
#include "Platform/UserDefaults.h"
#include "Support/ThreadPool.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace moxly {

class UpdaterTestPeer {
public:
    static void setState(Updater& u, const UpdateState& s) { u.setState(s); }
};

inline void PrintTo(const UpdateState& s, std::ostream* os) { *os << s.debugDescription().toStdString(); }

namespace {

struct Notice {
    QString text;
    QString symbol;
    bool operator==(const Notice&) const = default;
};

struct Download {
    QString version;
    bool thenInstall;
    bool operator==(const Download&) const = default;
};

UpdateRelease release(const char* version)
{
    const QString v = QString::fromUtf8(version);
    return {u'v' + v, v, QUrl(QStringLiteral("https://moxly.app/releases/Moxly.zip")), std::nullopt};
}

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() { make(QStringLiteral("1.4")); }
    ~UpdaterTest() override
    {
        open();
        // No lookup may post to the clock after it is gone.
        ThreadPool::shared().waitForDone();
    }

    void make(const QString& version)
    {
        updater.reset();
        Updater::Environment env;
        env.scheduler = &main;
        env.defaults = &defaults;
        env.settings = &settings;
        env.configuration.currentVersion = version;
        env.notice = [this](const QString& text, const QString& symbol) { notices.push_back({text, symbol}); };
        env.fetchLatest = [this] {
            std::unique_lock lock(gateMutex);
            ++fetches;
            gateChanged.wait(lock, [&] { return gateOpen; });
            return answer;
        };
        env.download = [this](const UpdateRelease& r, bool thenInstall) { downloads.push_back({r.version, thenInstall}); };
        env.installAndRelaunch = [this] { ++installs; };
        updater = std::make_unique<Updater>(env);
    }

    // Lookups wait until the gate opens.
    void close()
    {
        std::lock_guard lock(gateMutex);
        gateOpen = false;
    }
    void open()
    {
        std::lock_guard lock(gateMutex);
        gateOpen = true;
        gateChanged.notify_all();
    }
    int fetchCount()
    {
        std::lock_guard lock(gateMutex);
        return fetches;
    }

    // Runs a check to its end.
    void checkAndSettle(bool userInitiated)
    {
        updater->check(userInitiated);
        settle();
    }
    void settle() { ASSERT_TRUE(main.waitFor([&] { return !updater->isBusy(); }, 30'000)); }

    VirtualScheduler main;
    InMemoryUserDefaults defaults;
    Settings settings{Settings::Environment{&defaults, &main, nullptr, [] { return false; }, [] { return QString(); }}};
    std::unique_ptr<Updater> updater;

    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = true;
    int fetches = 0;
    std::optional<UpdateRelease> answer;

    std::vector<Notice> notices;
    std::vector<Download> downloads;
    int installs = 0;
};

TEST_F(UpdaterTest, OutcomesOfACheck)
{
    struct Case {
        const char* name;
        bool user;
        bool automaticUpdates;
        std::optional<UpdateRelease> found;
        UpdateState state;
        std::vector<Download> downloads;
        std::vector<Notice> notices;
    };
    const Notice upToDate{QStringLiteral("Moxly is up to date (1.4)"), QStringLiteral("checkmark.circle")};
    const Case cases[] = {
        {"user, nothing found", true, true, std::nullopt, UpdateState::failed(Updater::unreachableMessage), {}, {}},
        {"automatic, nothing found", false, true, std::nullopt, UpdateState::idle(), {}, {}},
        {"user, newer: download and install", true, false, release("1.5"), UpdateState::available("1.5"), {{"1.5", true}}, {}},
        {"automatic, newer: download only", false, true, release("1.10"), UpdateState::available("1.10"), {{"1.10", false}}, {}},
        {"automatic updates off: stays available", false, false, release("1.5"), UpdateState::available("1.5"), {}, {}},
        {"user, same version", true, true, release("1.4.0"), UpdateState::upToDate(), {}, {upToDate}},
        {"automatic, older version", false, true, release("1.3.9"), UpdateState::upToDate(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(QStringLiteral("1.4"));
        settings.setAutomaticUpdates(c.automaticUpdates);
        answer = c.found;
        notices.clear();
        downloads.clear();
        QSignalSpy checkedSpy(updater.get(), &Updater::lastCheckedChanged);
        main.advance(60'000);

        checkAndSettle(c.user);
        EXPECT_EQ(updater->state(), c.state);
        EXPECT_EQ(downloads, c.downloads);
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(updater->latest(), c.found);
        EXPECT_EQ(updater->lastChecked(), main.currentDateTime()) << "set with or without a result";
        EXPECT_EQ(checkedSpy.count(), 1);
    }
    EXPECT_EQ(Updater::unreachableMessage,
              QStringLiteral("Couldn't reach GitHub. Make sure `gh auth login` has been run, or try again later."));
}

TEST_F(UpdaterTest, ASecondCheckWhileBusyIsIgnored)
{
    QSignalSpy states(updater.get(), &Updater::stateChanged);
    answer = release("1.5");
    close();
    updater->check(false);
    EXPECT_TRUE(updater->isBusy());
    EXPECT_EQ(updater->state(), UpdateState::checking());
    ASSERT_TRUE(main.waitFor([&] { return fetchCount() == 1; }));

    updater->check(true);
    updater->installNow();
    main.runUntilIdle();
    EXPECT_EQ(updater->state(), UpdateState::checking());

    open();
    settle();
    EXPECT_EQ(fetchCount(), 1);
    EXPECT_EQ(updater->state(), UpdateState::available("1.5"));
    EXPECT_EQ(downloads, (std::vector<Download>{{"1.5", false}})) << "the automatic check's own";
    ASSERT_EQ(states.count(), 2);
    EXPECT_EQ(states[0][0].value<UpdateState>(), UpdateState::checking());
}

TEST_F(UpdaterTest, AStagedReleaseIsInstalledByTheUserAndLeftAloneByTheSchedule)
{
    UpdaterTestPeer::setState(*updater, UpdateState::ready("1.5"));
    updater->check(false);
    EXPECT_EQ(installs, 0);
    updater->check(true);
    EXPECT_EQ(installs, 1);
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
    EXPECT_TRUE(downloads.empty());
}

} // namespace
} // namespace moxly
