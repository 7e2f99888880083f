#pragma once
// An updater on the virtual clock with a fake release lookup, a fake stager that makes stage
// folders in a temp folder, and the shell's seams (keys, ghost text, windows, quit, helper start)
// as fields the tests set.
#include "Core/Settings/Settings.h"
#include "Core/Update/Updater.h"
#include "Platform/UserDefaults.h"
#include "Support/ThreadPool.h"
#include "TestSupport/TempDir.h"
#include "UpdateFixtures.h"

#include <QDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace moxly {

class UpdaterTestPeer {
public:
    static void setState(Updater& u, const UpdateState& s) { u.setState(s); }
    static void setBusy(Updater& u, bool busy) { u.busy_ = busy; }
    static void setLatest(Updater& u, const UpdateRelease& r) { u.latest_ = r; }
    static void setStaged(Updater& u, const StagedUpdate& s) { u.staged_ = s; }
};

inline void PrintTo(const UpdateState& s, std::ostream* os) { *os << s.debugDescription().toStdString(); }

namespace test {

struct Notice {
    QString text;
    QString symbol;
    bool operator==(const Notice&) const = default;
};

inline UpdateRelease release(const char* version)
{
    const QString v = QString::fromUtf8(version);
    return {u'v' + v, v, QUrl(QStringLiteral("https://moxly.app/releases/Moxly.zip")), std::nullopt, std::nullopt};
}

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest()
    {
        writeAppFolder(appFolder(), "exit 0\n");
        make(QStringLiteral("1.4"));
    }
    ~UpdaterTest() override
    {
        open();
        // No lookup may post to the clock after it is gone.
        ThreadPool::shared().waitForDone();
    }

    QString appFolder() const { return dir.file(QStringLiteral("apps/Moxly.app")); }
    QString resultFile() const { return dir.file(QStringLiteral("state/update-result")); }

    void make(const QString& version)
    {
        updater.reset();
        Updater::Environment env;
        env.scheduler = &main;
        env.defaults = &defaults;
        env.settings = &settings;
        env.configuration.currentVersion = version;
        env.configuration.appIdentifier = QStringLiteral("app.moxly.Moxly");
        env.notice = [this](const QString& text, const QString& symbol) { notices.push_back({text, symbol}); };
        if (sources) {
            env.configuration = *sources;
            env.configuration.currentVersion = version;
            env.configuration.appIdentifier = QStringLiteral("app.moxly.Moxly");
        } else {
            env.fetchLatest = [this] {
                std::unique_lock lock(gateMutex);
                ++fetches;
                gateChanged.wait(lock, [&] { return gateOpen; });
                return answer ? ReleaseLookup::found(*answer) : ReleaseLookup::failed(ReleaseLookup::Failure::unreachable);
            };
        }
        env.stage = [this](const UpdateRelease& r, QString* refusal) {
            std::optional<StagedUpdate> staged = stage(r.version);
            if (!staged)
                *refusal = stagingRefusal;
            return staged;
        };
        env.lastKeyAt = [this] { return lastKeyAt; };
        env.ghostVisible = [this] { return ghostVisible; };
        env.windowOpen = [this] { return windowOpen; };
        env.quit = [this] { ++quits; };
        env.executablePath = program.isEmpty() ? appFolder() + QStringLiteral("/bin/moxly") : program;
        env.pid = pid;
        env.resultFile = resultFile();
        if (!realLaunch)
            env.launch = [this](const QString& program, const QStringList& arguments, QString* error) {
                launches.push_back(QStringList{program} + arguments);
                *error = launchError;
                return launchError.isEmpty();
            };
        updater = std::make_unique<Updater>(env);
    }

    // What the fake stager does: notes the version and, unless told to fail, makes a stage.
    std::optional<StagedUpdate> stage(const QString& version)
    {
        std::lock_guard lock(gateMutex);
        stages.push_back(version);
        if (!stagingSucceeds)
            return std::nullopt;
        return makeStage(version);
    }
    StagedUpdate makeStage(const QString& version)
    {
        const QString folder = dir.file(QStringLiteral("tmp/moxly-stage-%1").arg(++stageCount));
        const QString bundle = folder + QStringLiteral("/unpacked/Moxly.app");
        QDir().mkpath(bundle);
        return {folder, bundle, version};
    }
    // A staged release, as a finished download leaves it.
    void makeReady(const char* version = "1.5")
    {
        UpdaterTestPeer::setStaged(*updater, makeStage(QString::fromUtf8(version)));
        UpdaterTestPeer::setState(*updater, UpdateState::ready(QString::fromUtf8(version)));
    }
    std::vector<QString> stagedVersions()
    {
        std::lock_guard lock(gateMutex);
        return stages;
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

    // Runs a check (and the download it starts) to its end.
    void checkAndSettle(bool userInitiated)
    {
        updater->check(userInitiated);
        settle();
    }
    void settle() { ASSERT_TRUE(main.waitFor([&] { return !updater->isBusy(); }, 30'000)); }

    TempDir dir;
    VirtualScheduler main;
    InMemoryUserDefaults defaults;
    Settings settings{Settings::Environment{&defaults, &main, nullptr, [] { return false; }, [] { return QString(); }}};
    std::unique_ptr<Updater> updater;

    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = true;
    int fetches = 0;
    std::optional<UpdateRelease> answer;
    // The release sources asked, for real, in place of `answer`.
    std::optional<UpdateConfiguration> sources;
    std::vector<QString> stages;
    bool stagingSucceeds = true;
    QString stagingRefusal;  // why a failed staging failed
    int stageCount = 0;

    int64_t lastKeyAt = 0;
    bool ghostVisible = false;
    bool windowOpen = false;
    QString launchError;
    QString program;  // the running program; empty: bin/moxly of appFolder()
    int64_t pid = 4242;
    bool realLaunch = false;  // start the install helper for real

    std::vector<Notice> notices;
    std::vector<QStringList> launches;
    int quits = 0;
};

} // namespace test
} // namespace moxly
