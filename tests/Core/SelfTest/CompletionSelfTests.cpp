// The end-to-end completion mode: in this process over a scripted system model, and as the
// program runs it, over the planted models.
#include "Core/Completion/CompletionEngine.h"
#include "Core/Completion/Sanitizer.h"
#include "Core/Local/ModelStoreFixtures.h"
#include "Core/Local/LocalEngineHost.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelManager.h"
#include "Core/SelfTest/CompletionSelfTest.h"
#include "Core/SelfTest/SelfTest.h"
#include "Core/Settings/Settings.h"
#include "Platform/Sim/ScriptedSystemModel.h"
#include "Platform/UserDefaults.h"
#include "SelfTestFixtures.h"
#include "Support/Scheduler.h"
#include "TestSupport/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace moxly {
namespace {

using namespace moxly::test;
using testing::Contains;

// The model store as the engine host sees it.
class StoreView final : public LocalModelStore {
public:
    explicit StoreView(ModelManager& store) : store_(store) {}
    bool isInstalled(const QString& id) override { return store_.isInstalled(id); }
    std::vector<LocalModelSpec> installedSpecs() override { return store_.installedSpecs(); }
    QString directory(const QString& id) override { return ModelManager::directory(id); }
    void setInstallationChangeHandler(std::function<void()>) override {}
    void announceChange() override {}

private:
    ModelManager& store_;
};

// The mode's services over the system model of a test; nothing posted to `main` ever runs, as in
// the program.
class InProcess {
public:
    explicit InProcess(const QString& modelsRoot)
        : modelsDir_(ModelManager::modelsDirVariable, modelsRoot.toUtf8()), store_(main_), view_(store_)
    {
        // Built once before prompts are built on other threads, as the shared engine does.
        Sanitizer::userLanguages();
        settings_ = std::make_unique<Settings>(Settings::Environment{&defaults_, &main_, nullptr, [] { return false; },
                                                                     [] { return QStringLiteral("Ada"); }});
        LocalEngineHost::Environment hostEnv;
        hostEnv.settings = settings_.get();
        hostEnv.store = &view_;
        hostEnv.main = &main_;
        host_ = LocalEngineHost::create(hostEnv);
        host_->followEngineSetting();

        LocalEngineHost& host = *host_;
        CompletionEngine::Environment engineEnv;
        engineEnv.resolvedSpec = [&host] { return host.resolvedSpec(); };
        engineEnv.ensureLoaded = [&host](const LocalModelSpec& spec) { host.ensureLoaded(spec); };
        engineEnv.state = [&host] { return host.state(); };
        engineEnv.complete = [&host](const CompletionRequest& r, const LocalModelSpec& s, const CancelToken& c) {
            return host.complete(r, s, c);
        };
        engineEnv.activeDownload = [this] { return store_.activeDownload(); };
        engineEnv.model = &apple;
        engineEnv.settings = settings_.get();
        engineEnv.now = [] {
            using namespace std::chrono;
            return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
        engineEnv.sleep = [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        engine_ = std::make_unique<CompletionEngine>(engineEnv);
    }
    ~InProcess()
    {
        // The model object goes before the folders it was loaded from.
        host_->unload();
    }

    Settings& settings() { return *settings_; }

    // Runs the mode; answers its exit code and report.
    std::pair<int, QStringList> run(size_t activeBytes)
    {
        const CompletionSelfTest::Environment env{engine_.get(), host_.get(), &store_, settings_.get(),
                                                  [activeBytes] { return activeBytes; }};
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        const int code = CompletionSelfTest::run(env);
        std::fflush(stdout);
        return {code, QString::fromStdString(testing::internal::GetCapturedStdout()).split(u'\n', Qt::SkipEmptyParts)};
    }

    ScriptedSystemModel apple;

private:
    ScopedEnv modelsDir_;
    VirtualScheduler main_;
    InMemoryUserDefaults defaults_;
    ModelManager store_;
    StoreView view_;
    std::unique_ptr<Settings> settings_;
    std::shared_ptr<LocalEngineHost> host_;
    std::unique_ptr<CompletionEngine> engine_;
};

TEST(CompletionSelfTest, systemModelAnswersWhileTheLocalModelLoads)
{
    TempDir dir;
    writePlanted(dir.file(QStringLiteral("planted")));
    install(dir.file(QStringLiteral("planted")), dir.file(QStringLiteral("models")), QStringLiteral("mox-fast"));
    InProcess services(dir.file(QStringLiteral("models")));
    services.apple.answer(QString(), SystemModel::Response::content(QStringLiteral("ckly, as promised")));
    services.settings().setEngine(QStringLiteral("mox-plus"));

    const auto [code, report] = services.run(size_t(50) << 20);
    SCOPED_TRACE(report.join(u'\n').toStdString());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(report.first(), QStringLiteral("installed: [\"mox-fast\"]  apple: ready  resolved: mox-fast"));
    EXPECT_THAT(report, Contains(QStringLiteral("  PASS  first request is answered without waiting for the local load "
                                                "(system-model fallback)")));
    // The system model is ready, so the routing check looks at the choice and the status.
    EXPECT_THAT(report, Contains(QStringLiteral("  PASS  engine=apple routes to the system model")));
    EXPECT_THAT(report, Contains(QStringLiteral("  PASS  engine=mox-fast selects that model")));
    // Exactly 50 MiB still in use is too much.
    EXPECT_THAT(report, Contains(QStringLiteral("  FAIL  weights released after unload (50 MB still active)  ")));
    EXPECT_EQ(report.last(), QStringLiteral("== summary: 11 passed, 1 failed"));
    EXPECT_EQ(services.settings().engine(), QStringLiteral("mox-plus"));
}

TEST(CompletionSelfTest, withoutAnInstalledModelTheModeCannotRun)
{
    TempDir dir;
    InProcess services(dir.file(QStringLiteral("models")));
    services.apple.setAvailability(SystemModel::Availability::unavailable(SystemModel::UnavailableReason::notEligible));
    services.settings().setEngine(QStringLiteral("mox-lite"));

    const auto [code, report] = services.run(0);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(report, QStringList({QStringLiteral("installed: []  apple: notEligible  resolved: apple"),
                                   QStringLiteral("no local model installed (set MOXLY_MODELS_DIR)")}));
    EXPECT_EQ(services.settings().engine(), QStringLiteral("mox-lite"));
}

// MARK: The program

class CompletionSelfTestProgram : public testing::Test {
protected:
    void SetUp() override
    {
        // Automatic choice picks "mox-lite" on machines of 8 GB or less, which these runs break on
        // purpose.
        if (ModelCatalog::physicalRAMGB() <= 8)
            GTEST_SKIP() << "the automatic choice prefers mox-fast only above 8 GB of memory";
    }

    QString root() const { return dir_.file(QStringLiteral("models")); }
    QString home() const { return dir_.file(QStringLiteral("home")); }
    void plant(const QString& id, int64_t minWeightBytes = 0)
    {
        const QString folder = dir_.file(QStringLiteral("planted-") + id);
        writePlanted(folder, minWeightBytes);
        install(folder, root(), id);
    }
    JsonFileUserDefaults defaults() const { return JsonFileUserDefaults(home() + QStringLiteral("/.config/Moxly")); }
    ProgramRun run() { return runProgram({QStringLiteral("--selftest-complete")}, programEnvironment(home(), root())); }

    TempDir dir_;
};

TEST_F(CompletionSelfTestProgram, goodModelAndBrokenLitePassEveryCheck)
{
    plant(QStringLiteral("mox-fast"), paddedWeightBytes);
    plant(QStringLiteral("mox-lite"));
    mangleWeightsHeader(root() + QStringLiteral("/mox-lite"));
    defaults().set(QStringLiteral("engine"), QStringLiteral("mox-plus"));

    const ProgramRun r = run();
    SCOPED_TRACE(r.lines.join(u'\n').toStdString());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.errors, QByteArray());
    ASSERT_FALSE(r.lines.isEmpty());
    EXPECT_EQ(r.lines.first(), QStringLiteral("installed: [\"mox-fast\", \"mox-lite\"]  apple: notEligible  resolved: mox-fast"));
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("  PASS  ")).size(), 14);
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("  FAIL  ")), QStringList());
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("  PASS  broken model reports a load failure: ")).size(), 1);
    EXPECT_EQ(r.lines.last(), QStringLiteral("== summary: 14 passed, 0 failed"));
    EXPECT_EQ(defaults().string(QStringLiteral("engine")), QStringLiteral("mox-plus"));
}

TEST_F(CompletionSelfTestProgram, healthyLiteFailsTheBrokenModelStep)
{
    plant(QStringLiteral("mox-fast"));
    plant(QStringLiteral("mox-lite"));

    const ProgramRun r = run();
    SCOPED_TRACE(r.lines.join(u'\n').toStdString());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    // A model that loads is also the one the engine choice keeps.
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("  FAIL  ")),
              QStringList({QStringLiteral("  FAIL  broken model should fail to load  ready(\"mox-lite\")"),
                           QStringLiteral("  FAIL  failed model is skipped by engine selection  ")}));
    EXPECT_EQ(r.lines.last(), QStringLiteral("== summary: 12 passed, 2 failed"));
}

TEST(CompletionSelfTestProgramWithoutModels, printsTwoLinesAndRestoresTheSetting)
{
    TempDir dir;
    const QString home = dir.file(QStringLiteral("home"));
    JsonFileUserDefaults(home + QStringLiteral("/.config/Moxly")).set(QStringLiteral("engine"), QStringLiteral("mox-lite"));

    const ProgramRun r = runProgram({QStringLiteral("--selftest-complete")},
                                    programEnvironment(home, dir.file(QStringLiteral("models"))));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.lines, QStringList({QStringLiteral("installed: []  apple: notEligible  resolved: apple"),
                                    QStringLiteral("no local model installed (set MOXLY_MODELS_DIR)")}));
    EXPECT_EQ(JsonFileUserDefaults(home + QStringLiteral("/.config/Moxly")).string(QStringLiteral("engine")),
              QStringLiteral("mox-lite"));
}

} // namespace
} // namespace moxly
