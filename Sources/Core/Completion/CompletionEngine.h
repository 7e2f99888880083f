#pragma once
// Answers the completion controller's one question: given a request, what text comes next, or
// nothing. Chooses between the downloaded model of the local engine host and the system model,
// waits for a downloaded model that is still loading when nothing else can answer, runs the
// system-model session itself and reports the engine state the menu and the windows show.
//
// complete() runs on a pool thread and may block up to 8 s; status() and prewarm() run on the main
// thread; appleReady() and appleStatus() may be read from any thread. The raw model text is
// returned unchanged (the sanitizer cleans it); every failure is an absent answer.
#include "Core/Completion/CompletionRequest.h"
#include "Core/Local/LocalEngineHost.h"
#include "Core/Local/LocalModelSpec.h"
#include "Core/Local/ModelManager.h"
#include "Platform/SystemModel.h"
#include "Support/CancelToken.h"

#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace moxly {

class Settings;

class CompletionEngine {
public:
    // The user-facing engine state.
    struct Status {
        bool isReady = false;
        QString title;       // one-line headline
        QString detail;      // explanatory sentence
        QString chip;        // short text for a status chip
        QString engineName;  // systemModelName or the catalog name of the downloaded model
        bool operator==(const Status&) const = default;
    };

    // The system model's availability as the windows show it.
    enum class AppleStatus { ready, notEnabled, notEligible, downloading, unknown };

    // The engine name of the status while the system model serves.
    static QString systemModelName();
    // The status where no system model exists and no model is downloaded (or downloading).
    static Status noModelStatus();

    // What the engine uses of the local engine host, the model store and the system; tests pass
    // their own functions.
    struct Environment {
        std::function<std::optional<LocalModelSpec>()> resolvedSpec;
        std::function<void(const LocalModelSpec&)> ensureLoaded;
        std::function<LocalEngineHost::State()> state;  // the host's locked read
        std::function<LocalEngineHost::Outcome(const CompletionRequest&, const LocalModelSpec&, const CancelToken&)> complete;
        std::function<std::optional<ModelManager::ActiveDownload>()> activeDownload;
        SystemModel* model = nullptr;      // required
        Settings* settings = nullptr;      // length, user and per-application instructions (required)
        std::function<int64_t()> now;      // a monotonic clock in milliseconds
        std::function<void(int64_t ms)> sleep;
    };

    // How long a request waits for a loading downloaded model, and how often it looks.
    static constexpr int64_t loadWaitMs = 8000;
    static constexpr int64_t loadPollMs = 50;

    explicit CompletionEngine(Environment environment);
    // The application's engine over LocalEngineHost::shared(), ModelManager::shared(),
    // SystemModel::shared() and Settings::shared(), created on first use (on the main thread, like
    // the settings store it reads).
    static CompletionEngine& shared();

    // Computed afresh on every read; no side effects.
    Status status() const;
    AppleStatus appleStatus() const;
    bool appleReady() const;
    // The system model; proofreading builds its own sessions on it.
    SystemModel& model() const;

    // Starts loading the chosen downloaded model and warms the system model up; called at start
    // and on every focus change.
    void prewarm();

    // One completion: the raw text of the answering model, or none (no suggestion).
    std::optional<QString> complete(const CompletionRequest& request, const CancelToken& cancel = {});
    // One completion by the system model in a new session.
    std::optional<QString> completeWithApple(const CompletionRequest& request, const CancelToken& cancel = {});

    // The transcript a new system-model session starts from, for a length and the per-application
    // instructions (already trimmed; "" when none) with the user's instructions from the settings.
    // The last list is kept and handed out again while the length and both instructions stay
    // the same; safe to call from any thread.
    QList<SystemModelTranscript::Entry> entries(CompletionLength length, const QString& appInstructions);

    // Maximum response tokens of the system model by length: 8, 16, 28, 48.
    static int maxTokens(CompletionLength length);
    // The debug-log form of a host state: loading("id"), ready("id"), failed("id", "message"), idle.
    static QString describe(const LocalEngineHost::State& state);
    static QString name(AppleStatus status);

private:
    Environment env_;
    // The instruction cache: one key and its entries, read and replaced together.
    mutable std::mutex cacheLock_;
    QString cachedKey_;
    QList<SystemModelTranscript::Entry> cachedEntries_;
};

} // namespace moxly
