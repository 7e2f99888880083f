#include "Core/Local/LocalEngineHost.h"

#include "Core/Local/ContinuationFilter.h"
#include "Core/Local/LocalLLM.h"
#include "Core/Local/LocalPrompt.h"
#include "Core/Local/LocalRunTimings.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelManager.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Support/ThreadPool.h"

#include <algorithm>
#include <chrono>

namespace moxly {

namespace {

// Loads and unloads run here, apart from the shared pool whose tasks may wait for a load.
ThreadPool& loadPool()
{
    static ThreadPool* pool = new ThreadPool(2);
    return *pool;
}

QString describe(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const LocalLLMError*>(&e))
        return error->description();
    return QString::fromUtf8(e.what());
}

// The application's model store as the host sees it.
class ModelManagerStore final : public LocalModelStore {
public:
    explicit ModelManagerStore(ModelManager& manager) : manager_(manager) {}
    bool isInstalled(const QString& id) override { return manager_.isInstalled(id); }
    std::vector<LocalModelSpec> installedSpecs() override { return manager_.installedSpecs(); }
    QString directory(const QString& id) override { return ModelManager::directory(id); }
    void setInstallationChangeHandler(std::function<void()> handler) override
    {
        QObject::disconnect(connection_);
        connection_ = QObject::connect(&manager_, &ModelManager::installationChanged, &manager_, std::move(handler));
    }
    void announceChange() override { manager_.announceChange(); }

private:
    ModelManager& manager_;
    QMetaObject::Connection connection_;
};

} // namespace

LocalEngineHost& LocalEngineHost::shared()
{
    static const std::shared_ptr<LocalEngineHost> host = [] {
        static ModelManagerStore store(ModelManager::shared());
        Environment environment;
        environment.settings = &Settings::shared();
        environment.store = &store;
        environment.main = &QtScheduler::shared();
        environment.stableTerms = [](int limit) { return Memory::shared().stableTerms(limit); };
        std::shared_ptr<LocalEngineHost> made = create(std::move(environment));
        made->followEngineSetting();
        return made;
    }();
    return *host;
}

std::shared_ptr<LocalEngineHost> LocalEngineHost::create(Environment environment)
{
    return std::shared_ptr<LocalEngineHost>(new LocalEngineHost(std::move(environment)));
}

LocalEngineHost::LocalEngineHost(Environment environment) : env_(std::move(environment))
{
    if (!env_.makeModel)
        env_.makeModel = [] { return std::make_shared<LocalLLM>(); };
    if (!env_.background)
        env_.background = [](std::function<void()> fn) { loadPool().async(std::move(fn)); };
    if (!env_.stableTerms)
        env_.stableTerms = [](int) { return QStringList(); };
    lastUsedAt_ = env_.main->now();
}

LocalEngineHost::~LocalEngineHost()
{
    idleTimer_.cancel();
}

int LocalEngineHost::maxTokens(CompletionLength length)
{
    static constexpr int budget[] = {8, 16, 20, 20};
    return budget[CompletionRequest::lengthIndex(length)];
}

int64_t LocalEngineHost::gpuCacheLimit(int ramGB)
{
    return ramGB < 9 ? int64_t(128) << 20 : int64_t(256) << 20;
}

double LocalEngineHost::idleMinutes(int ramGB)
{
    return ramGB < 9 ? 3 : 10;
}

// MARK: Launch

void LocalEngineHost::start()
{
    const std::weak_ptr<LocalEngineHost> weak = weak_from_this();
    env_.store->setInstallationChangeHandler([weak] {
        if (auto host = weak.lock())
            host->modelsChanged();
    });
    followEngineSetting();
    env_.main->post([weak] {
        if (auto host = weak.lock())
            host->scheduleIdleCheck();
    });
}

void LocalEngineHost::followEngineSetting()
{
    const std::weak_ptr<LocalEngineHost> weak = weak_from_this();
    env_.settings->setEngineChangedHandler([weak] {
        if (auto host = weak.lock())
            host->modelsChanged();
    });
}

void LocalEngineHost::scheduleIdleCheck()
{
    const std::weak_ptr<LocalEngineHost> weak = weak_from_this();
    TaskHandle handle = env_.main->postAfter(idleCheckMs, [weak] {
        if (auto host = weak.lock()) {
            host->unloadIfIdle(idleMinutes(ModelCatalog::physicalRAMGB()));
            host->scheduleIdleCheck();
        }
    });
    std::lock_guard guard(lock_);
    idleTimer_ = handle;
}

// MARK: Choice

std::optional<LocalModelSpec> LocalEngineHost::resolvedSpec()
{
    const QString engine = env_.settings->engine();
    if (engine == QLatin1String("apple"))
        return std::nullopt;
    const QSet<QString> failed = failedIDs();

    if (auto chosen = ModelCatalog::spec(engine); chosen && env_.store->isInstalled(engine) && !failed.contains(engine))
        return chosen;

    std::vector<LocalModelSpec> candidates = env_.store->installedSpecs();
    std::erase_if(candidates, [&](const LocalModelSpec& s) { return failed.contains(s.id); });
    if (candidates.empty())
        return std::nullopt;
    const QString recommended = ModelCatalog::recommended().id;
    for (const LocalModelSpec& s : candidates)
        if (s.id == recommended)
            return s;
    // The greatest priority; the first in catalog order among equals.
    return *std::max_element(candidates.begin(), candidates.end(),
                             [](const LocalModelSpec& a, const LocalModelSpec& b) { return a.autoPriority < b.autoPriority; });
}

// MARK: Loading

void LocalEngineHost::ensureLoaded(const LocalModelSpec& spec)
{
    const QString folder = env_.store->directory(spec.id);
    std::shared_ptr<LocalLLMInterface> previous, model;
    CancelToken previousTask, task;
    {
        std::lock_guard guard(lock_);
        if (state_.is(State::Kind::loading, spec.id) || state_.is(State::Kind::ready, spec.id))
            return;
        previous = std::move(llm_);
        model = env_.makeModel();
        llm_ = model;
        state_ = State::loading(spec.id);
        previousTask = loadTask_;
        loadTask_ = task;
    }
    announce();
    previousTask.cancel();

    const std::weak_ptr<LocalEngineHost> weak = weak_from_this();
    env_.background([weak, previous, model, folder, spec, task] {
        if (previous)
            previous->unload();
        if (auto host = weak.lock())
            host->runLoad(model, folder, spec, task);
    });
}

void LocalEngineHost::runLoad(const std::shared_ptr<LocalLLMInterface>& model, const QString& folder, const LocalModelSpec& spec, const CancelToken& cancel)
{
    // A later choice already replaced this load: nothing was loaded, nothing to undo.
    if (cancel.isCancelled()) {
        std::lock_guard guard(lock_);
        if (llm_ != model)
            return;
    }
    std::optional<QString> failure;
    try {
        model->load(folder, gpuCacheLimit(ModelCatalog::physicalRAMGB()));
    } catch (const std::exception& e) {
        failure = describe(e);
    }

    if (failure) {
        Log::d([&] { return QStringLiteral("local model load failed ") + spec.id + QStringLiteral(": ") + *failure; });
        bool current = false;
        {
            std::lock_guard guard(lock_);
            failedIDs_.insert(spec.id);
            if (llm_ == model) {
                state_ = State::failed(spec.id, *failure);
                current = true;
            }
        }
        if (current)
            announce();
        return;
    }

    bool current = false;
    {
        std::lock_guard guard(lock_);
        if (llm_ == model) {
            lastUsedAt_ = env_.main->now();
            state_ = State::ready(spec.id);
            current = true;
        }
    }
    if (current)
        announce();
    else
        model->unload(); // superseded while it loaded
}

// MARK: Re-evaluation and unloading

void LocalEngineHost::modelsChanged()
{
    {
        std::lock_guard guard(lock_);
        failedIDs_.clear();
    }
    const std::optional<LocalModelSpec> choice = resolvedSpec();
    const State current = state();
    // A model that is no longer the choice goes, whether it is ready, still loading or failed.
    if (current.kind() != State::Kind::idle && (!choice || choice->id != current.id()))
        unload();
    if (choice)
        ensureLoaded(*choice);
    announce();
}

std::shared_ptr<LocalLLMInterface> LocalEngineHost::takeModelLocked()
{
    state_ = State::idle();
    return std::move(llm_);
}

void LocalEngineHost::release(std::shared_ptr<LocalLLMInterface> model)
{
    if (model)
        env_.background([model] { model->unload(); });
    announce();
}

void LocalEngineHost::unload()
{
    std::shared_ptr<LocalLLMInterface> model;
    {
        std::lock_guard guard(lock_);
        model = takeModelLocked();
    }
    release(std::move(model));
}

void LocalEngineHost::unloadIfIdle(double minutes)
{
    std::shared_ptr<LocalLLMInterface> model;
    {
        // Decide and take the model out in one step, so a completion starting meanwhile either
        // counts as use or finds no model.
        std::lock_guard guard(lock_);
        if (state_.kind() != State::Kind::ready)
            return;
        if (double(env_.main->now() - lastUsedAt_) < minutes * 60000.0)
            return;
        model = takeModelLocked();
    }
    Log::d(QStringLiteral("unloading local model after idle"));
    release(std::move(model));
}

// MARK: One completion

LocalEngineHost::Outcome LocalEngineHost::complete(const CompletionRequest& request, const LocalModelSpec& spec,
                                                   const CancelToken& cancel)
{
    std::shared_ptr<LocalLLMInterface> model;
    {
        std::lock_guard guard(lock_);
        if (!llm_ || !state_.is(State::Kind::ready, spec.id))
            return Outcome::unavailable();
        model = llm_;
        lastUsedAt_ = env_.main->now();
    }

    LocalRunTimings* timings = LocalRunTimings::current();
    using Clock = std::chrono::steady_clock;
    const auto sinceMs = [](Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    const Clock::time_point promptStart = timings ? Clock::now() : Clock::time_point();
    const QStringList terms = env_.settings->learnLocally() ? env_.stableTerms(6) : QStringList();
    const QString prompt = LocalPrompt::header(request.appName, request.bundleID, request.windowTitle, terms,
                                               request.textAfter)
        + LocalPrompt::window(request.textBefore);
    if (timings)
        timings->promptMs = sinceMs(promptStart);

    LocalGeneration result;
    try {
        result = model->generate(prompt, maxTokens(request.length), request.length, true,
                                 [cancel] { return cancel.isCancelled(); }, &cancel);
    } catch (const std::exception& e) {
        Log::d([&] { return QStringLiteral("local generation failed: ") + describe(e); });
        return Outcome::unavailable();
    }
    if (timings) {
        timings->generated = true;
        timings->planMs = result.planMs;
        // The runtime computes lazily: the prompt's tokens are fed when the first token is read.
        const double fed = result.firstTokenMs > 0 ? result.firstTokenMs : result.totalMs;
        timings->prefillMs = fed - result.planMs;
        timings->decodeMs = result.totalMs - fed;
        timings->promptTokens = result.promptTokens;
        timings->reusedTokens = result.reusedTokens;
        timings->generatedTokens = result.generatedTokens;
        timings->cancelled = result.cancelled || cancel.isCancelled();
    }
    if (result.cancelled || cancel.isCancelled())
        return Outcome::nothing();

    {
        std::lock_guard guard(lock_);
        lastRun_ = LastRun{spec.name, result.totalMs, result.generatedTokens, result.reusedTokens, result.promptTokens};
    }

    const Clock::time_point filterStart = timings ? Clock::now() : Clock::time_point();
    const ContinuationFilter::Result filtered = ContinuationFilter::finish(
        result.text, result.healPrefix, request.textBefore, request.textAfter, request.length);
    if (timings) {
        timings->filterMs = sinceMs(filterStart);
        timings->discarded = !filtered.text;
    }
    if (filtered.text)
        return Outcome::text(*filtered.text);
    Log::d([&] {
        return QStringLiteral("local output discarded (") + ContinuationFilter::rawValue(*filtered.discard)
            + QStringLiteral("): ") + Log::quoted(result.text);
    });
    return Outcome::nothing();
}

// MARK: Read-outs and announcements

LocalEngineHost::State LocalEngineHost::state() const
{
    std::lock_guard guard(lock_);
    return state_;
}

std::optional<LocalEngineHost::LastRun> LocalEngineHost::lastRun() const
{
    std::lock_guard guard(lock_);
    return lastRun_;
}

QSet<QString> LocalEngineHost::failedIDs() const
{
    std::lock_guard guard(lock_);
    return failedIDs_;
}

void LocalEngineHost::announce()
{
    const std::weak_ptr<LocalEngineHost> weak = weak_from_this();
    env_.main->post([weak] {
        if (auto host = weak.lock())
            host->env_.store->announceChange();
    });
}

} // namespace moxly
