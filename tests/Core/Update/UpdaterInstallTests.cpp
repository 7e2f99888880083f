// The updater's download, idle wait and installation on the virtual clock: the install action by
// state, the idle test, starting the helper and quitting, and what a launch reads from the result
// file.
#include "Core/Settings/Log.h"
#include "Core/Update/InstallScript.h"
#include "Core/Update/UpdateResult.h"
#include "TestSupport/TempHome.h"
#include "UpdaterFixture.h"

#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <thread>

namespace moxly {
namespace {

using test::Notice;
using test::release;
using test::UpdaterTest;

TEST_F(UpdaterTest, InstallNowByState)
{
    enum class Action { nothing, check, downloadAndInstall, install };
    struct Case {
        const char* name;
        UpdateState state;
        bool busy;
        std::optional<UpdateRelease> latest;
        Action action;
    };
    const Case cases[] = {
        {"idle", UpdateState::idle(), false, {}, Action::check},
        {"up to date", UpdateState::upToDate(), false, {}, Action::check},
        {"failed", UpdateState::failed(QStringLiteral("x")), false, {}, Action::check},
        {"checking", UpdateState::checking(), true, {}, Action::nothing},
        {"downloading", UpdateState::downloading(QStringLiteral("1.5")), true, release("1.5"), Action::nothing},
        {"available", UpdateState::available(QStringLiteral("1.5")), false, release("1.5"), Action::downloadAndInstall},
        {"available, release unknown", UpdateState::available(QStringLiteral("1.5")), false, {}, Action::nothing},
        {"ready", UpdateState::ready(QStringLiteral("1.5")), false, release("1.5"), Action::install},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(QStringLiteral("1.4"));
        stages.clear();
        launches.clear();
        fetches = 0;
        if (c.action == Action::install)
            makeReady();
        UpdaterTestPeer::setState(*updater, c.state);
        UpdaterTestPeer::setBusy(*updater, c.busy);
        if (c.latest)
            UpdaterTestPeer::setLatest(*updater, *c.latest);

        updater->installNow();
        if (!c.busy)
            settle();
        EXPECT_EQ(fetchCount(), c.action == Action::check ? 1 : 0);
        EXPECT_EQ(stagedVersions().size(), c.action == Action::downloadAndInstall ? 1u : 0u);
        EXPECT_EQ(launches.size(), c.action == Action::downloadAndInstall || c.action == Action::install ? 1u : 0u);
        UpdaterTestPeer::setBusy(*updater, false);
    }
}

TEST_F(UpdaterTest, AutomaticInstallWaitsUntilTheUserIsIdle)
{
    struct Case {
        const char* name;
        bool automaticUpdates = true;
        bool ready = true;
        int64_t keyAgo = 20'000;
        bool ghost = false;
        bool window = false;
        bool installs;
        bool retries;
    };
    const Case cases[] = {
        {"automatic updates off", false, true, 20'000, false, false, false, false},
        {"not ready", true, false, 20'000, false, false, false, false},
        {"a key 3 s ago", true, true, 3'000, false, false, false, true},
        {"a key exactly 10 s ago", true, true, 10'000, false, false, false, true},
        {"ghost text showing", true, true, 20'000, true, false, false, true},
        {"a window of ours open", true, true, 20'000, false, true, false, true},
        {"idle", true, true, 10'001, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(QStringLiteral("1.4"));
        launches.clear();
        settings.setAutomaticUpdates(c.automaticUpdates);
        main.advance(60'000);
        if (c.ready)
            makeReady();
        lastKeyAt = main.now() - c.keyAgo;
        ghostVisible = c.ghost;
        windowOpen = c.window;

        updater->applyWhenIdle();
        EXPECT_EQ(launches.size(), c.installs ? 1u : 0u);
        EXPECT_EQ(main.nextDelay(), c.retries ? Updater::idleRetryMs : c.installs ? Updater::quitDelayMs : -1);
    }
}

TEST_F(UpdaterTest, AStagedUpdateInstallsAtTheFirstIdleLook)
{
    lastKeyAt = main.now();
    makeReady();
    updater->applyWhenIdle();
    main.advance(Updater::idleRetryMs);  // 5 s since the key
    main.advance(Updater::idleRetryMs);  // 10 s: not more than 10
    EXPECT_TRUE(launches.empty());
    lastKeyAt = main.now() - 2'000;      // typing again
    main.advance(Updater::idleRetryMs);
    main.advance(Updater::idleRetryMs);  // 12 s since that key
    EXPECT_EQ(launches.size(), 1u);
    main.advance(Updater::quitDelayMs);
    EXPECT_EQ(quits, 1);

    // Switched off while waiting: nothing installs, nothing is looked at again.
    make(QStringLiteral("1.4"));
    launches.clear();
    lastKeyAt = main.now();
    makeReady();
    updater->applyWhenIdle();
    settings.setAutomaticUpdates(false);
    main.advance(60'000);
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(main.nextDelay(), -1);
}

TEST_F(UpdaterTest, InstallingStartsTheHelperAndQuitsAfterTheNotice)
{
    test::TempHome home;
    Log::setDefaults(&defaults);
    defaults.set(Settings::debugLoggingKey, true);
    makeReady("1.5");
    const StagedUpdate staged = *updater->staged();

    updater->installAndRelaunch();
    Log::flush();
    Log::setDefaults(nullptr);
    const QString script = staged.stage + QStringLiteral("/moxly-update.sh");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], (QStringList{QStringLiteral("/usr/bin/setsid"), QStringLiteral("/bin/sh"), script,
                                        QStringLiteral("4242"), staged.bundle, appFolder(), resultFile(),
                                        QStringLiteral("1.5"), QStringLiteral("1.4")}));
    EXPECT_EQ(test::readFile(script), InstallScript::text());
    EXPECT_EQ(notices, (std::vector<Notice>{{QStringLiteral("Updating to Moxly 1.5…"), QStringLiteral("arrow.triangle.2.circlepath")}}));
    EXPECT_TRUE(test::readFile(Log::path()).endsWith(" updating to 1.5\n")) << test::readFile(Log::path()).toStdString();
    EXPECT_TRUE(QFileInfo(QFileInfo(resultFile()).path()).isDir()) << "the helper's result folder exists";

    main.advance(Updater::quitDelayMs - 1);
    EXPECT_EQ(quits, 0);
    updater->installNow();
    EXPECT_EQ(launches.size(), 1u) << "one helper per staged update";
    main.advance(1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(updater->state(), UpdateState::ready("1.5"));
}

TEST_F(UpdaterTest, TheDetachedHelperInstallsOnceTheApplicationHasQuit)
{
    // A `sleep` plays the running application; the new version marks itself started as the real
    // one does at launch.
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted());
    pid = running.processId();
    realLaunch = true;
    make(QStringLiteral("1.4"));
    makeReady("1.5");
    const StagedUpdate staged = *updater->staged();
    test::writeAppFolder(staged.bundle, "printf 'version=1.5\\nstate=started\\n' > \"$(dirname \"$0\")/../../../state/update-result\"\n",
                         QStringLiteral("1.5"));

    updater->installAndRelaunch();
    ASSERT_EQ(updater->state(), UpdateState::ready("1.5"));
    main.advance(Updater::quitDelayMs);
    ASSERT_EQ(quits, 1);
    running.kill();
    running.waitForFinished();

    // The helper reports through the result file; wait for its last word.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto done = [&] {
        const std::optional<UpdateResult> r = UpdateResult::read(resultFile());
        return r && r->state == UpdateResult::State::installed;
    };
    while (!done() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(done()) << test::readFile(resultFile()).toStdString();
    EXPECT_EQ(test::readJsonObject(appFolder() + QStringLiteral("/app-info.json")).value(QLatin1String("version")),
              QLatin1String("1.5"));
    EXPECT_FALSE(QFileInfo::exists(appFolder() + QStringLiteral(".old")));
    // The stage goes last, right after the result is written.
    while (QFileInfo::exists(staged.stage) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(QFileInfo::exists(staged.stage));
}

TEST_F(UpdaterTest, InstallFailuresEndInTheFailedStateWithoutQuitting)
{
    struct Case {
        const char* name;
        QString program;
        std::function<void(const StagedUpdate&)> setUp;
        QString message;
    };
    const QString buildTree = dir.file(QStringLiteral("build/Sources/App"));
    test::writeScript(buildTree + QStringLiteral("/moxly"), "exit 0\n");
    // Installed straight into a per-user prefix: the folder above bin/ holds far more than Moxly.
    const QString prefix = dir.file(QStringLiteral("home/.local"));
    test::writeAppFolder(prefix, "exit 0\n");
    test::writeFile(prefix + QStringLiteral("/share/keyrings/login.keyring"), "secret");
    const QString otherApp = dir.file(QStringLiteral("other/Moxly.app"));
    test::writeAppFolder(otherApp, "exit 0\n");
    test::writeFile(otherApp + QStringLiteral("/app-info.json"), R"({"id": "app.other.Other", "version": "1.4"})");
    const QString noInfo = dir.file(QStringLiteral("bare/Moxly.app"));
    test::writeScript(noInfo + QStringLiteral("/bin/moxly"), "exit 0\n");
    const QString here = QStringLiteral("This copy of Moxly can't replace itself here: ");
    const QString reinstall = QStringLiteral(". Install Moxly with the install command from the README to get updates.");
    const Case cases[] = {
        {"run from a build tree", buildTree + QStringLiteral("/moxly"), [](const StagedUpdate&) {},
         here + QStringLiteral("it does not run from an installed Moxly.app folder") + reinstall},
        {"installed into a shared prefix", prefix + QStringLiteral("/bin/moxly"), [](const StagedUpdate&) {},
         here + QStringLiteral("it is installed in ") + prefix
             + QStringLiteral(", a folder shared with other files, not in a folder of its own named Moxly.app") + reinstall},
        {"a Moxly.app of another application", otherApp + QStringLiteral("/bin/moxly"), [](const StagedUpdate&) {},
         here + otherApp + QStringLiteral(" belongs to another application") + reinstall},
        {"a Moxly.app without its app-info.json", noInfo + QStringLiteral("/bin/moxly"), [](const StagedUpdate&) {},
         here + noInfo + QStringLiteral(" has no readable app-info.json") + reinstall},
        {"the script cannot be written", {}, [](const StagedUpdate& s) { QDir(s.stage).mkdir(QStringLiteral("moxly-update.sh")); },
         QStringLiteral("Couldn't prepare the update: ")},
        {"the helper cannot start", {}, [&](const StagedUpdate&) { launchError = QStringLiteral("No such file or directory"); },
         QStringLiteral("Couldn't start the update: No such file or directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launchError.clear();
        quits = 0;
        program = c.program;
        make(QStringLiteral("1.4"));
        makeReady();
        const StagedUpdate staged = *updater->staged();
        c.setUp(staged);

        launches.clear();
        updater->installAndRelaunch();
        EXPECT_EQ(updater->state().kind(), UpdateState::Kind::failed);
        EXPECT_TRUE(updater->state().message().startsWith(c.message)) << updater->state().message().toStdString();
        if (c.message.startsWith(here)) {
            EXPECT_TRUE(launches.empty()) << "no helper is started";
        }
        EXPECT_FALSE(QFileInfo::exists(staged.stage)) << "the stage is removed";
        EXPECT_EQ(updater->staged(), std::nullopt);
        main.advance(60'000);
        EXPECT_EQ(quits, 0);
    }
    EXPECT_EQ(test::readFile(prefix + QStringLiteral("/share/keyrings/login.keyring")), "secret");
}

TEST_F(UpdaterTest, AFailedDownloadSaysWhyWhenTheStagerKnows)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), Updater::stagingFailedMessage},
        {QStringLiteral("the archive holds Moxly 1.3, not the announced 1.5"),
         QStringLiteral("The update couldn't be downloaded or verified: the archive holds Moxly 1.3, not the announced 1.5.")},
    };
    for (const auto& [refusal, message] : cases) {
        SCOPED_TRACE(refusal.toStdString());
        make(QStringLiteral("1.4"));
        stagingSucceeds = false;
        stagingRefusal = refusal;
        answer = release("1.5");
        checkAndSettle(true);
        EXPECT_EQ(updater->state(), UpdateState::failed(message));
        EXPECT_TRUE(launches.empty());
    }
}

TEST_F(UpdaterTest, ALaunchReadsTheOutcomeOfTheLastInstall)
{
    struct Case {
        const char* name;
        std::optional<UpdateResult> before;
        bool installing;  // the helper holds the folder
        UpdateState state;
        std::optional<UpdateResult> after;
    };
    using S = UpdateResult::State;
    const QString reason = QStringLiteral("Moxly 1.5 didn't start.");
    const QString interrupted = QStringLiteral("the installation of Moxly 1.5 was interrupted.");
    const UpdateState interruptedState = UpdateState::failed(QStringLiteral("Couldn't start the update: ") + interrupted);
    const Case cases[] = {
        {"no file", {}, false, UpdateState::idle(), {}},
        {"this version is being installed", UpdateResult{"1.4", S::waiting, {}}, true, UpdateState::idle(),
         UpdateResult{"1.4", S::started, {}}},
        {"another version is being installed", UpdateResult{"1.5", S::waiting, {}}, true, UpdateState::idle(),
         UpdateResult{"1.5", S::waiting, {}}},
        {"installed", UpdateResult{"1.4", S::installed, {}}, false, UpdateState::idle(), {}},
        {"failed", UpdateResult{"1.5", S::failed, reason}, false,
         UpdateState::failed(QStringLiteral("Couldn't start the update: ") + reason), UpdateResult{"1.5", S::reported, reason}},
        {"failure already shown", UpdateResult{"1.5", S::reported, reason}, false, UpdateState::idle(),
         UpdateResult{"1.5", S::reported, reason}},
        // The helper was stopped (a log-out, a power cut) before it wrote its outcome.
        {"waiting for this version, from a helper without the lock", UpdateResult{"1.4", S::waiting, {}}, false,
         UpdateState::idle(), UpdateResult{"1.4", S::started, {}}},
        {"stopped once this version had started", UpdateResult{"1.4", S::started, {}}, false, UpdateState::idle(), {}},
        {"stopped while installing another version", UpdateResult{"1.5", S::waiting, {}}, false, interruptedState,
         UpdateResult{"1.5", S::reported, interrupted}},
        {"stopped once another version had started", UpdateResult{"1.5", S::started, {}}, false, interruptedState,
         UpdateResult{"1.5", S::reported, interrupted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateResult::remove(resultFile());
        if (c.before) {
            ASSERT_TRUE(c.before->write(resultFile()));
        }
        std::optional<test::HeldLock> lock;
        if (c.installing) {
            lock.emplace(appFolder());
            ASSERT_TRUE(lock->locked());
        }
        make(QStringLiteral("1.4"));
        updater->start();
        EXPECT_EQ(updater->state(), c.state);
        EXPECT_EQ(UpdateResult::read(resultFile()), c.after);
    }
}

TEST_F(UpdaterTest, AStartFromAnInterruptedInstallPutsItsFolderInPlace)
{
    // Killed between the two renames of a swap: both versions lie in the helper's folder.
    const QString work = dir.file(QStringLiteral("apps/Moxly.app.update-x1Y2z3"));
    QDir().mkpath(work);
    ASSERT_TRUE(QDir().rename(appFolder(), work + QStringLiteral("/displaced-1")));
    test::writeAppFolder(work + QStringLiteral("/Moxly.app"), "exit 0\n", QStringLiteral("1.5"));
    ASSERT_TRUE((UpdateResult{"1.5", UpdateResult::State::waiting, {}}).write(resultFile()));

    program = work + QStringLiteral("/Moxly.app/bin/moxly");
    make(QStringLiteral("1.5"));
    updater->start();
    EXPECT_EQ(updater->state(), UpdateState::failed(QStringLiteral("An update was interrupted: Moxly 1.5 is back in %1. Moxly 1.4 is in %2.")
                                                        .arg(appFolder(), work + QStringLiteral("/displaced-1"))));
    EXPECT_EQ(test::readJsonObject(appFolder() + QStringLiteral("/app-info.json")).value(QLatin1String("version")), QLatin1String("1.5"));
    EXPECT_TRUE(updater->canReplaceItself()) << "from its folder's new place";
    // Marked started as for any helper waiting for it; no helper holds the folder, so the next
    // launch clears it.
    EXPECT_EQ(UpdateResult::read(resultFile()), (UpdateResult{"1.5", UpdateResult::State::started, {}}));
    program = appFolder() + QStringLiteral("/bin/moxly");
    make(QStringLiteral("1.5"));
    updater->start();
    EXPECT_EQ(UpdateResult::read(resultFile()), std::nullopt);
    EXPECT_EQ(updater->state(), UpdateState::idle());
}

TEST_F(UpdaterTest, AVersionThatFailedToInstallIsOnlyInstalledOnRequest)
{
    ASSERT_TRUE((UpdateResult{"1.5", UpdateResult::State::failed, QStringLiteral("Moxly 1.5 didn't start.")}).write(resultFile()));
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        make(QStringLiteral("1.4"));
        stages.clear();
        updater->start();
        answer = release("1.5.0");
        main.advance(Updater::firstCheckDelayMs);
        settle();
        EXPECT_EQ(updater->state(), UpdateState::available("1.5.0")) << "no restart loop";
        EXPECT_TRUE(stagedVersions().empty());
    }

    answer = release("1.6");
    checkAndSettle(false);
    EXPECT_EQ(stagedVersions(), std::vector<QString>{"1.6"}) << "a newer version installs as usual";

    make(QStringLiteral("1.4"));
    stages.clear();
    launches.clear();
    updater->start();
    answer = release("1.5");
    updater->installNow();
    settle();
    EXPECT_EQ(stagedVersions(), std::vector<QString>{"1.5"}) << "the user's request";
    EXPECT_EQ(launches.size(), 1u);
}

} // namespace
} // namespace moxly
