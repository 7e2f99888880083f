#include "Core/Completion/CompletionEngine.h"

#include "Core/Completion/Sanitizer.h"
#include "Core/Completion/SystemPrompt.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Settings.h"
#include "Support/TextUtil.h"

#include <QtGlobal>

#include <chrono>
#include <cmath>
#include <thread>

namespace moxly {

namespace {

const QString kSystem = QStringLiteral("System model");
const QString kMoxReady = QStringLiteral("Mox is ready");

// A row whose chip repeats its title.
CompletionEngine::Status titled(bool isReady, const QString& title, const QString& engineName, const QString& detail)
{
    return {isReady, title, detail, title, engineName};
}

} // namespace

CompletionEngine::CompletionEngine(Environment environment) : env_(std::move(environment)) {}

QString CompletionEngine::systemModelName() { return kSystem; }

CompletionEngine::Status CompletionEngine::noModelStatus()
{
    return titled(false, QStringLiteral("No model downloaded"), kSystem,
                  QStringLiteral("Download a Mox model in Settings \u2192 Model and Moxly writes with it, right on this "
                                 "computer."));
}

CompletionEngine& CompletionEngine::shared()
{
    static CompletionEngine engine = [] {
        // The language list is computed on first use without a lock; build it here, before any
        // prompt is built on the pool.
        Sanitizer::userLanguages();
        Environment environment;
        LocalEngineHost& host = LocalEngineHost::shared();
        environment.resolvedSpec = [&host] { return host.resolvedSpec(); };
        environment.ensureLoaded = [&host](const LocalModelSpec& spec) { host.ensureLoaded(spec); };
        environment.state = [&host] { return host.state(); };
        environment.complete = [&host](const CompletionRequest& request, const LocalModelSpec& spec,
                                       const CancelToken& cancel) { return host.complete(request, spec, cancel); };
        environment.activeDownload = [] { return ModelManager::shared().activeDownload(); };
        environment.model = &SystemModel::shared();
        environment.settings = &Settings::shared();
        environment.now = [] {
            using namespace std::chrono;
            return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
        environment.sleep = [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        return CompletionEngine(std::move(environment));
    }();
    return engine;
}

// MARK: status

CompletionEngine::AppleStatus CompletionEngine::appleStatus() const
{
    const std::optional<SystemModel::UnavailableReason> reason = env_.model->availability().reason();
    if (!reason)
        return AppleStatus::ready;
    switch (*reason) {
    case SystemModel::UnavailableReason::notEnabled:
        return AppleStatus::notEnabled;
    case SystemModel::UnavailableReason::notEligible:
        return AppleStatus::notEligible;
    case SystemModel::UnavailableReason::modelNotReady:
        return AppleStatus::downloading;
    case SystemModel::UnavailableReason::other:
        break;
    }
    return AppleStatus::unknown;
}

bool CompletionEngine::appleReady() const { return env_.model->availability().isAvailable(); }

SystemModel& CompletionEngine::model() const { return *env_.model; }

CompletionEngine::Status CompletionEngine::status() const
{
    const AppleStatus apple = appleStatus();
    const bool appleAvailable = apple == AppleStatus::ready;

    if (const std::optional<LocalModelSpec> spec = env_.resolvedSpec()) {
        const QString& name = spec->name;
        if (env_.state().is(LocalEngineHost::State::Kind::ready, spec->id)) {
            return titled(true, name + QStringLiteral(" is ready"), name,
                          QStringLiteral("Completions run on this computer with ") + name
                              + QStringLiteral(". Nothing you type ever leaves it."));
        }
        const QString waking = name + QStringLiteral(" is waking up\u2026");
        if (appleAvailable) {
            return {true, waking,
                    QStringLiteral("The system model answers until ") + name
                        + QStringLiteral(" has finished loading, usually a second or two."),
                    kMoxReady, kSystem};
        }
        return {false, waking, QStringLiteral("Loading the model into memory. Suggestions start in a moment."),
                name + QStringLiteral(" is loading\u2026"), name};
    }

    const std::optional<ModelManager::ActiveDownload> download = env_.activeDownload();
    if (appleAvailable) {
        const QString detail = download
            ? QStringLiteral("Downloading ") + download->spec.name
                + QStringLiteral("\u2026 The system model answers until it's ready.")
            : QStringLiteral("Completions run entirely on this computer. Nothing you type ever leaves it.");
        return {true, QStringLiteral("The system model is ready"), detail, kMoxReady, kSystem};
    }
    if (download) {
        const QString& name = download->spec.name;
        const QString pct = download->percent ? u' ' + QString::number(*download->percent) + u'%' : QString();
        return titled(false, QStringLiteral("Downloading ") + name + u'\u2026' + pct, name,
                      QStringLiteral("Suggestions start as soon as the download finishes. ") + name
                          + QStringLiteral(" runs entirely on this computer."));
    }
    switch (apple) {
    case AppleStatus::notEnabled:
        return titled(false, QStringLiteral("The system model is turned off"), kSystem,
                      QStringLiteral("Turn it on in the desktop's settings, or download a Mox model in Settings \u2192 "
                                     "Model."));
    case AppleStatus::notEligible:
        return noModelStatus();
    case AppleStatus::downloading:
        return titled(false, QStringLiteral("The system model is downloading"), kSystem,
                      QStringLiteral("The desktop is still preparing the model. Completions start automatically once "
                                     "it's done."));
    case AppleStatus::ready:
    case AppleStatus::unknown:
        break;
    }
    return titled(false, QStringLiteral("The system model is unavailable"), kSystem,
                  QStringLiteral("Check the desktop's settings, or download a Mox model in Settings \u2192 Model."));
}

// MARK: prewarm

void CompletionEngine::prewarm()
{
    if (const std::optional<LocalModelSpec> spec = env_.resolvedSpec())
        env_.ensureLoaded(*spec);
    if (!appleReady())
        return;
    SystemModelTranscript transcript{entries(env_.settings->length(), QString())};
    env_.model->session(transcript)->prewarm();
}

// MARK: completion

std::optional<QString> CompletionEngine::complete(const CompletionRequest& request, const CancelToken& cancel)
{
    const std::optional<LocalModelSpec> spec = env_.resolvedSpec();
    Log::d([&] {
        return QStringLiteral("engine.complete spec=") + (spec ? spec->id : QStringLiteral("nil"))
            + QStringLiteral(" hostState=") + describe(env_.state()) + QStringLiteral(" apple=")
            + name(appleStatus());
    });
    if (!spec)
        return completeWithApple(request, cancel);

    env_.ensureLoaded(*spec);
    using Kind = LocalEngineHost::State::Kind;
    if (!env_.state().is(Kind::ready, spec->id)) {
        if (appleReady())
            return completeWithApple(request, cancel);
        const int64_t deadline = env_.now() + loadWaitMs;
        while (env_.now() < deadline && !cancel.isCancelled()) {
            const LocalEngineHost::State state = env_.state();
            if (state.kind() == Kind::failed || state.is(Kind::ready, spec->id))
                break;
            env_.sleep(loadPollMs);
        }
    }
    if (cancel.isCancelled())
        return std::nullopt;

    const LocalEngineHost::Outcome outcome = env_.complete(request, *spec, cancel);
    switch (outcome.kind()) {
    case LocalEngineHost::Outcome::Kind::text:
        return outcome.text();
    case LocalEngineHost::Outcome::Kind::nothing:
        return std::nullopt;
    case LocalEngineHost::Outcome::Kind::unavailable:
        break;
    }
    return completeWithApple(request, cancel);
}

std::optional<QString> CompletionEngine::completeWithApple(const CompletionRequest& request, const CancelToken& cancel)
{
    if (!appleReady())
        return std::nullopt;
    const QString appInstructions = env_.settings->instructions(request.bundleID);
    SystemModelTranscript transcript{entries(request.length, appInstructions)};
    const SystemModel::Options options{true, maxTokens(request.length)};
    const SystemModel::Response response =
        env_.model->session(transcript)->respond(SystemPrompt::prompt(request), options, cancel);
    switch (response.kind()) {
    case SystemModel::Response::Kind::content:
        if (cancel.isCancelled())
            return std::nullopt;
        return response.text();
    case SystemModel::Response::Kind::cancelled:
        return std::nullopt;
    case SystemModel::Response::Kind::failed:
        break;
    }
    qWarning().noquote() << QStringLiteral("Moxly: generation failed: ") + response.description();
    return std::nullopt;
}

// MARK: instructions

QList<SystemModelTranscript::Entry> CompletionEngine::entries(CompletionLength length, const QString& appInstructions)
{
    const QString user = TextUtil::trim(env_.settings->userInstructions(),
                                        [](const QString& c) { return TextUtil::isWhitespace(c); });
    const QString key = SystemPrompt::key(length, user, appInstructions);
    {
        std::lock_guard guard(cacheLock_);
        if (key == cachedKey_)
            return cachedEntries_;
    }
    // Built outside the lock: the language recognizer runs once per example. A request racing
    // this one for the same key builds an equal list and replaces the pair with it.
    QList<SystemModelTranscript::Entry> built = SystemPrompt::entries(length, user, appInstructions);
    std::lock_guard guard(cacheLock_);
    cachedKey_ = key;
    cachedEntries_ = built;
    return built;
}

// MARK: helpers

int CompletionEngine::maxTokens(CompletionLength length)
{
    switch (length) {
    case CompletionLength::currentWord:
        return 8;
    case CompletionLength::short_:
        return 16;
    case CompletionLength::medium:
        return 28;
    case CompletionLength::long_:
        return 48;
    }
    return 16;
}

QString CompletionEngine::describe(const LocalEngineHost::State& state)
{
    switch (state.kind()) {
    case LocalEngineHost::State::Kind::loading:
        return QStringLiteral("loading(") + Log::quoted(state.id()) + u')';
    case LocalEngineHost::State::Kind::ready:
        return QStringLiteral("ready(") + Log::quoted(state.id()) + u')';
    case LocalEngineHost::State::Kind::failed:
        return QStringLiteral("failed(") + Log::quoted(state.id()) + QStringLiteral(", ")
            + Log::quoted(state.message()) + u')';
    case LocalEngineHost::State::Kind::idle:
        break;
    }
    return QStringLiteral("idle");
}

QString CompletionEngine::name(AppleStatus status)
{
    switch (status) {
    case AppleStatus::ready:
        return QStringLiteral("ready");
    case AppleStatus::notEnabled:
        return QStringLiteral("notEnabled");
    case AppleStatus::notEligible:
        return QStringLiteral("notEligible");
    case AppleStatus::downloading:
        return QStringLiteral("downloading");
    case AppleStatus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace moxly
