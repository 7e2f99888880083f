// The engine host with scripted model objects, a scripted model store, a virtual clock and a
// background queue the tests run by hand: the model choice, loading and supersession, idle
// unloading, one completion and re-evaluation after changes.
#include "Core/Local/LocalEngineHost.h"
#include "Core/Local/LocalPrompt.h"
#include "Core/Local/LocalRunTimings.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Settings/Settings.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <thread>
#include <tuple>

using namespace moxly;
using State = LocalEngineHost::State;
using Outcome = LocalEngineHost::Outcome;

namespace {

class FakeModel : public LocalLLMInterface {
public:
    void load(const QString& folder, int64_t gpuCacheLimit) override
    {
        ++loads;
        this->folder = folder;
        limit = gpuCacheLimit;
        if (duringLoad)
            duringLoad();
        if (loadError)
            throw LocalLLMError::loadFailed(*loadError);
        loaded = true;
    }
    void unload() override
    {
        ++unloads;
        loaded = false;
    }
    LocalGeneration generate(const QString& prompt, int maxTokens, CompletionLength length, bool stopRules,
                             const CancelCheck& isCancelled, const CancelToken* interrupt) override
    {
        EXPECT_NE(interrupt, nullptr);   // the request's token stops the model's passes
        if (!loaded)
            throw LocalLLMError::notLoaded();
        prompts.push_back(prompt);
        budgets.push_back(maxTokens);
        EXPECT_TRUE(stopRules);
        LocalGeneration g = answer;
        if (duringGenerate)
            duringGenerate();
        if (isCancelled && isCancelled())
            g.cancelled = true;
        return g;
    }

    int loads = 0;
    int unloads = 0;
    bool loaded = false;
    QString folder;
    int64_t limit = 0;
    std::optional<QString> loadError;
    std::function<void()> duringLoad;
    std::function<void()> duringGenerate;
    LocalGeneration answer;
    std::vector<QString> prompts;
    std::vector<int> budgets;
};

class FakeStore : public LocalModelStore {
public:
    bool isInstalled(const QString& id) override { return installed.count(id) > 0; }
    std::vector<LocalModelSpec> installedSpecs() override
    {
        std::vector<LocalModelSpec> out;
        for (const LocalModelSpec& s : ModelCatalog::all())
            if (installed.count(s.id))
                out.push_back(s);
        return out;
    }
    QString directory(const QString& id) override { return QStringLiteral("/models/") + id; }
    void setInstallationChangeHandler(std::function<void()> handler) override { onChange = std::move(handler); }
    void announceChange() override { ++announcements; }

    std::set<QString> installed;
    std::function<void()> onChange;
    int announcements = 0;
};

struct Fixture {
    explicit Fixture(uint64_t ramGB = 16) : memory(ramGB << 30)
    {
        settings = std::make_unique<Settings>(Settings::Environment{&defaults, &clock, nullptr, [] { return false; },
                                                                    [] { return QStringLiteral("Ada"); }});
        LocalEngineHost::Environment env;
        env.settings = settings.get();
        env.store = &store;
        env.main = &clock;
        env.stableTerms = [this](int limit) {
            termLimits.push_back(limit);
            return terms;
        };
        env.makeModel = [this] {
            auto model = std::make_shared<FakeModel>();
            if (prepare)
                prepare(*model);
            models.push_back(model);
            return model;
        };
        env.background = [this](std::function<void()> fn) { tasks.push_back(std::move(fn)); };
        host = LocalEngineHost::create(env);
    }

    // Runs the queued background work (and whatever it queues) in order.
    void runTasks()
    {
        while (!tasks.empty()) {
            auto fn = std::move(tasks.front());
            tasks.pop_front();
            fn();
        }
    }
    // Loads `id` to ready.
    void ready(const QString& id)
    {
        store.installed.insert(id);
        host->ensureLoaded(*ModelCatalog::spec(id));
        runTasks();
        ASSERT_EQ(host->state(), State::ready(id));
    }
    int announced()
    {
        clock.runUntilIdle();
        const int n = store.announcements;
        store.announcements = 0;
        return n;
    }

    ScopedPhysicalMemory memory;
    InMemoryUserDefaults defaults;
    VirtualScheduler clock;
    std::unique_ptr<Settings> settings;
    FakeStore store;
    QStringList terms = {QStringLiteral("Velka"), QStringLiteral("Quorum")};
    std::vector<int> termLimits;
    std::function<void(FakeModel&)> prepare;
    std::vector<std::shared_ptr<FakeModel>> models;
    std::deque<std::function<void()>> tasks;
    std::shared_ptr<LocalEngineHost> host;
};

CompletionRequest request(const QString& textBefore, CompletionLength length = CompletionLength::short_)
{
    CompletionRequest r;
    r.appName = QStringLiteral("Mail");
    r.textBefore = textBefore;
    r.length = length;
    return r;
}

const LocalModelSpec fast = ModelCatalog::fast();
const LocalModelSpec lite = ModelCatalog::lite();
const LocalModelSpec plus = ModelCatalog::plus();

} // namespace

TEST(LocalEngineHost, ChoosesTheModel)
{
    const struct {
        const char* name;
        int ramGB;
        const char* engine;
        std::set<QString> installed;
        std::set<QString> failed;
        std::optional<QString> choice;
    } cases[] = {
        {"apple with every model", 16, "apple", {"mox-fast", "mox-lite", "mox-plus"}, {}, std::nullopt},
        {"the chosen model", 16, "mox-plus", {"mox-fast", "mox-plus"}, {}, "mox-plus"},
        {"auto: the recommended model", 16, "auto", {"mox-lite", "mox-fast", "mox-plus"}, {}, "mox-fast"},
        {"auto, small memory: recommended lite", 8, "auto", {"mox-lite", "mox-fast", "mox-plus"}, {}, "mox-lite"},
        {"chosen not installed: highest priority", 8, "mox-lite", {"mox-fast", "mox-plus"}, {}, "mox-fast"},
        {"unknown value: automatic", 16, "mox-huge", {"mox-plus", "mox-lite"}, {}, "mox-plus"},
        {"chosen model failed: another one", 16, "mox-plus", {"mox-plus", "mox-lite"}, {"mox-plus"}, "mox-lite"},
        {"recommended failed: next priority", 16, "auto", {"mox-fast", "mox-lite"}, {"mox-fast"}, "mox-lite"},
        {"only failed models", 16, "mox-plus", {"mox-plus"}, {"mox-plus"}, std::nullopt},
        {"nothing installed", 16, "auto", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f{uint64_t(c.ramGB)};
        f.settings->setEngine(QString::fromUtf8(c.engine));
        f.store.installed = c.installed;
        f.prepare = [](FakeModel& m) { m.loadError = QStringLiteral("Couldn't load the model: broken"); };
        for (const QString& id : c.failed) {
            f.host->ensureLoaded(*ModelCatalog::spec(id));
            f.runTasks();
        }
        ASSERT_EQ(f.host->failedIDs(), QSet<QString>(c.failed.begin(), c.failed.end()));
        const auto choice = f.host->resolvedSpec();
        EXPECT_EQ(choice ? std::optional<QString>(choice->id) : std::nullopt, c.choice);
    }
}

TEST(LocalEngineHost, LoadsInTheBackgroundOnce)
{
    Fixture f(8);
    f.store.installed = {"mox-lite"};
    EXPECT_EQ(f.host->state(), State::idle());
    f.host->ensureLoaded(lite);
    f.host->ensureLoaded(lite); // already loading: no second load
    EXPECT_EQ(f.host->state(), State::loading("mox-lite"));
    EXPECT_EQ(f.models.size(), 1u);
    EXPECT_EQ(f.announced(), 1);
    // Nothing answers while it loads.
    EXPECT_EQ(f.host->complete(request(QStringLiteral("Hello there")), lite), Outcome::unavailable());

    f.runTasks();
    ASSERT_EQ(f.models.size(), 1u);
    EXPECT_EQ(f.models[0]->loads, 1);
    EXPECT_EQ(f.models[0]->folder, QStringLiteral("/models/mox-lite"));
    EXPECT_EQ(f.models[0]->limit, 128 << 20);
    EXPECT_EQ(f.host->state(), State::ready("mox-lite"));
    EXPECT_EQ(f.announced(), 1);
    f.host->ensureLoaded(lite); // ready: nothing happens
    EXPECT_EQ(f.models.size(), 1u);
    EXPECT_TRUE(f.tasks.empty());
}

TEST(LocalEngineHost, LoadFailureIsRememberedUntilModelsChange)
{
    Fixture f;
    f.store.installed = {"mox-plus"};
    f.settings->setEngine(QStringLiteral("mox-plus"));
    f.prepare = [](FakeModel& m) { m.loadError = QStringLiteral("Couldn't load the model: no weights"); };
    f.host->ensureLoaded(plus);
    f.runTasks();
    EXPECT_EQ(f.host->state(), State::failed("mox-plus", QStringLiteral("Couldn't load the model: no weights")));
    EXPECT_EQ(f.host->failedIDs(), QSet<QString>{QStringLiteral("mox-plus")});
    EXPECT_FALSE(f.host->resolvedSpec());
    EXPECT_EQ(f.host->complete(request(QStringLiteral("Hello there")), plus), Outcome::unavailable());

    // A new chance after a change; this time the load works.
    f.prepare = nullptr;
    f.host->modelsChanged();
    EXPECT_TRUE(f.host->failedIDs().isEmpty());
    EXPECT_EQ(f.host->state(), State::loading("mox-plus"));
    f.runTasks();
    EXPECT_EQ(f.host->state(), State::ready("mox-plus"));
}

TEST(LocalEngineHost, AnotherChoiceWhileLoadingSupersedesTheLoad)
{
    Fixture f;
    f.store.installed = {"mox-lite", "mox-plus"};
    f.settings->setEngine(QStringLiteral("mox-lite"));
    f.host->start();
    f.host->ensureLoaded(lite);
    // The user picks another model while the first one loads.
    f.models[0]->duringLoad = [&] { f.settings->setEngine(QStringLiteral("mox-plus")); };
    f.runTasks();

    ASSERT_EQ(f.models.size(), 2u);
    EXPECT_EQ(f.models[0]->loads, 1);
    EXPECT_GE(f.models[0]->unloads, 1);
    EXPECT_FALSE(f.models[0]->loaded);
    EXPECT_TRUE(f.models[1]->loaded);
    EXPECT_EQ(f.host->state(), State::ready("mox-plus"));

    // A superseded load that fails records the failure but does not change the state.
    Fixture g;
    g.store.installed = {"mox-lite", "mox-plus"};
    g.host->ensureLoaded(lite);
    g.models[0]->loadError = QStringLiteral("Couldn't load the model: bad");
    g.models[0]->duringLoad = [&] { g.host->ensureLoaded(plus); };
    g.runTasks();
    EXPECT_EQ(g.host->state(), State::ready("mox-plus"));
    EXPECT_EQ(g.host->failedIDs(), QSet<QString>{QStringLiteral("mox-lite")});
}

TEST(LocalEngineHost, ModelThatStopsBeingTheChoiceNeverEndsReady)
{
    // Removed while it loads.
    {
        Fixture f;
        f.store.installed = {"mox-lite"};
        f.host->start();
        f.host->ensureLoaded(lite);
        f.models[0]->duringLoad = [&] {
            f.store.installed.clear();
            f.store.onChange();
        };
        f.runTasks();
        EXPECT_EQ(f.host->state(), State::idle());
        EXPECT_FALSE(f.models[0]->loaded);
        EXPECT_EQ(f.models.size(), 1u);
    }
    // The engine switched to the system model after the load failed.
    {
        Fixture f;
        f.store.installed = {"mox-lite"};
        f.host->start();
        f.prepare = [](FakeModel& m) { m.loadError = QStringLiteral("Couldn't load the model: bad"); };
        f.host->ensureLoaded(lite);
        f.runTasks();
        ASSERT_EQ(f.host->state().kind(), State::Kind::failed);
        f.settings->setEngine(QStringLiteral("apple"));
        f.runTasks();
        EXPECT_EQ(f.host->state(), State::idle());
    }
}

TEST(LocalEngineHost, ModelsChangedSwitchesOrUnloads)
{
    Fixture f;
    f.host->start();
    f.ready("mox-lite");
    f.announced();
    // Another model installed and chosen: the ready one goes, the new one loads.
    f.store.installed.insert("mox-plus");
    f.settings->setEngine(QStringLiteral("mox-plus"));
    EXPECT_EQ(f.host->state(), State::loading("mox-plus"));
    f.runTasks();
    EXPECT_FALSE(f.models[0]->loaded);
    EXPECT_EQ(f.host->state(), State::ready("mox-plus"));
    EXPECT_GE(f.announced(), 2);

    // The same choice again: nothing reloads.
    f.store.onChange();
    f.runTasks();
    EXPECT_EQ(f.models.size(), 2u);
    EXPECT_EQ(f.host->state(), State::ready("mox-plus"));

    // The system model chosen: unloaded, idle.
    f.settings->setEngine(QStringLiteral("apple"));
    f.runTasks();
    EXPECT_EQ(f.host->state(), State::idle());
    EXPECT_FALSE(f.models[1]->loaded);
}

TEST(LocalEngineHost, UnloadsWhenIdle)
{
    for (const int ramGB : {8, 16}) {
        SCOPED_TRACE(ramGB);
        Fixture f{uint64_t(ramGB)};
        const int64_t idleMs = ramGB < 9 ? 3 * 60000 : 10 * 60000;
        f.host->start();
        f.clock.runUntilIdle();
        f.ready("mox-lite");
        f.models[0]->answer.text = QStringLiteral(" back to you soon.");

        // A completion counts as use.
        f.clock.advance(idleMs - 30000);
        EXPECT_EQ(f.host->complete(request(QStringLiteral("I'll get")), lite).kind(), Outcome::Kind::text);
        // The check every 30 seconds finds it idle once the full time has passed since.
        f.clock.advance(idleMs - 30000);
        EXPECT_EQ(f.host->state(), State::ready("mox-lite"));
        f.clock.advance(30000);
        EXPECT_EQ(f.host->state(), State::idle());
        f.runTasks();
        EXPECT_FALSE(f.models[0]->loaded);
    }

    Fixture f;
    f.host->unloadIfIdle(0); // idle: nothing
    f.store.installed = {"mox-lite"};
    f.host->ensureLoaded(lite);
    f.host->unloadIfIdle(0); // loading: nothing
    EXPECT_EQ(f.host->state(), State::loading("mox-lite"));
    f.runTasks();
    f.host->unloadIfIdle(0);
    EXPECT_EQ(f.host->state(), State::idle());
}

TEST(LocalEngineHost, CompleteAnswersTextNothingOrUnavailable)
{
    Fixture f;
    f.ready("mox-lite");
    FakeModel& model = *f.models[0];
    model.answer.text = QStringLiteral(" back to you soon. And");
    model.answer.totalMs = 12.5;
    model.answer.generatedTokens = 6;
    model.answer.reusedTokens = 30;
    model.answer.promptTokens = 34;

    // The filter cuts after the sentence end.
    EXPECT_EQ(f.host->complete(request(QStringLiteral("I'll get")), lite), Outcome::text(QStringLiteral(" back to you soon.")));
    EXPECT_EQ(f.host->lastRun(), (LocalEngineHost::LastRun{QStringLiteral("Mox Lite"), 12.5, 6, 30, 34}));

    // Discarded by the filter: nothing, and lastRun reports the run.
    model.answer.text = QStringLiteral("   ");
    model.answer.generatedTokens = 1;
    EXPECT_EQ(f.host->complete(request(QStringLiteral("I'll get")), lite), Outcome::nothing());
    EXPECT_EQ(f.host->lastRun()->tokens, 1);

    // Cancelled, by the model's check or the caller's token: nothing, lastRun unchanged.
    model.answer.text = QStringLiteral(" there");
    model.answer.generatedTokens = 2;
    CancelToken cancel;
    model.duringGenerate = [&] { cancel.cancel(); };
    EXPECT_EQ(f.host->complete(request(QStringLiteral("Hi")), lite, cancel), Outcome::nothing());
    model.duringGenerate = nullptr;
    model.answer.cancelled = true;
    EXPECT_EQ(f.host->complete(request(QStringLiteral("Hi")), lite), Outcome::nothing());
    EXPECT_EQ(f.host->lastRun()->tokens, 1);
    model.answer.cancelled = false;

    // Another model, or a failing generation: unavailable, and the model stays ready.
    EXPECT_EQ(f.host->complete(request(QStringLiteral("Hi")), plus), Outcome::unavailable());
    model.loaded = false; // the model object throws notLoaded
    EXPECT_EQ(f.host->complete(request(QStringLiteral("Hi")), lite), Outcome::unavailable());
    EXPECT_EQ(f.host->state(), State::ready("mox-lite"));
    model.loaded = true;

    f.host->unload();
    EXPECT_EQ(f.host->complete(request(QStringLiteral("Hi")), lite), Outcome::unavailable());
}

TEST(LocalEngineHost, CompletionPromptAndBudget)
{
    Fixture f;
    f.ready("mox-lite");
    FakeModel& model = *f.models[0];
    model.answer.text = QStringLiteral(" soon");

    const struct {
        CompletionLength length;
        int budget;
    } budgets[] = {{CompletionLength::currentWord, 8}, {CompletionLength::short_, 16},
                   {CompletionLength::medium, 20}, {CompletionLength::long_, 20}};
    for (const auto& b : budgets)
        f.host->complete(request(QStringLiteral("See you"), b.length), lite);
    EXPECT_EQ(model.budgets, (std::vector<int>{8, 16, 20, 20}));

    CompletionRequest r = request(QStringLiteral("Thanks Velka, see you"));
    r.windowTitle = QStringLiteral("Hello");
    r.textAfter = QStringLiteral(" tomorrow");
    f.host->complete(r, lite);
    const QString withTerms = model.prompts.back();
    EXPECT_EQ(withTerms, LocalPrompt::header(r.appName, r.bundleID, r.windowTitle, f.terms, r.textAfter)
                            + LocalPrompt::window(r.textBefore));
    EXPECT_TRUE(withTerms.contains(QStringLiteral("Names: ")));
    EXPECT_EQ(f.termLimits.back(), 6);

    f.settings->setLearnLocally(false);
    const size_t asked = f.termLimits.size();
    f.host->complete(r, lite);
    EXPECT_FALSE(model.prompts.back().contains(QStringLiteral("Names: ")));
    EXPECT_EQ(f.termLimits.size(), asked);
}

TEST(LocalEngineHost, FillsTheTimingRecordOfItsCallerOnly)
{
    Fixture f;
    f.ready("mox-lite");
    FakeModel& model = *f.models[0];
    model.answer.text = QStringLiteral(" back soon.");
    model.answer.planMs = 1;
    model.answer.prefillMs = 1.5; // the lazy runtime has only built the first step by then
    model.answer.firstTokenMs = 4;
    model.answer.totalMs = 10;
    model.answer.promptTokens = 34;
    model.answer.reusedTokens = 32;
    model.answer.generatedTokens = 3;

    LocalRunTimings kept;
    {
        const LocalRunTimings::Recording recording(kept);
        EXPECT_EQ(f.host->complete(request(QStringLiteral("I'll be")), lite), Outcome::text(QStringLiteral(" back soon.")));
    }
    EXPECT_TRUE(kept.generated);
    EXPECT_EQ(kept.planMs, 1);
    EXPECT_EQ(kept.prefillMs, 3) << "up to the first token's value";
    EXPECT_EQ(kept.decodeMs, 6);
    EXPECT_EQ(std::tuple(kept.promptTokens, kept.reusedTokens, kept.generatedTokens), std::tuple(34, 32, 3));
    EXPECT_FALSE(kept.cancelled);
    EXPECT_FALSE(kept.discarded);

    LocalRunTimings discarded;
    {
        const LocalRunTimings::Recording recording(discarded);
        model.answer.text = QStringLiteral("   ");
        EXPECT_EQ(f.host->complete(request(QStringLiteral("I'll be")), lite), Outcome::nothing());
    }
    EXPECT_TRUE(discarded.discarded);

    // Once the recording ends, nothing is written to it; other threads never see it.
    EXPECT_EQ(LocalRunTimings::current(), nullptr);
    const LocalRunTimings before = discarded;
    model.answer.planMs = 99;
    f.host->complete(request(QStringLiteral("I'll be")), lite);
    EXPECT_EQ(discarded.planMs, before.planMs);
    const LocalRunTimings::Recording recording(kept);
    std::thread([] { EXPECT_EQ(LocalRunTimings::current(), nullptr); }).join();
}
