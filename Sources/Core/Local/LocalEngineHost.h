#pragma once
// The single owner of the downloaded model: decides which installed catalog model serves
// completions, loads it in the background and keeps it loaded between keystrokes, unloads it when
// the choice changes or it has been idle too long, runs one completion on it (prompt, greedy
// generation, output filtering) and reports its state.
//
// Its lock guards every mutable field and is held only to read or write them, never across a
// call into the model, the model store, the settings or the writing memory. Changes are announced
// through the model store's change notification, posted on the main queue.
#include "Core/Completion/CompletionRequest.h"
#include "Core/Local/LocalLLMInterface.h"
#include "Core/Local/LocalModelSpec.h"
#include "Support/CancelToken.h"
#include "Support/Scheduler.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace moxly {

class Settings;

// What the host needs of the model store.
class LocalModelStore {
public:
    virtual ~LocalModelStore() = default;
    virtual bool isInstalled(const QString& id) = 0;
    virtual std::vector<LocalModelSpec> installedSpecs() = 0;
    virtual QString directory(const QString& id) = 0;
    // `handler` runs on the main queue after a model was installed or removed.
    virtual void setInstallationChangeHandler(std::function<void()> handler) = 0;
    // Sends the store's change notification (called on the main queue).
    virtual void announceChange() = 0;
};

class LocalEngineHost : public std::enable_shared_from_this<LocalEngineHost> {
public:
    class State {
    public:
        enum class Kind { loading, ready, failed, idle };
        static State loading(const QString& id) { return State(Kind::loading, id); }
        static State ready(const QString& id) { return State(Kind::ready, id); }
        static State failed(const QString& id, const QString& message) { return State(Kind::failed, id, message); }
        static State idle() { return State(Kind::idle); }

        Kind kind() const { return kind_; }
        const QString& id() const { return id_; }            // "" when idle
        const QString& message() const { return message_; }  // failed only
        bool is(Kind kind, const QString& id) const { return kind_ == kind && id_ == id; }
        bool operator==(const State&) const = default;

    private:
        explicit State(Kind kind, QString id = {}, QString message = {})
            : kind_(kind), id_(std::move(id)), message_(std::move(message))
        {
        }
        Kind kind_;
        QString id_;
        QString message_;
    };

    // The answer of one local completion.
    class Outcome {
    public:
        enum class Kind { text, nothing, unavailable };
        static Outcome text(const QString& text) { return Outcome(Kind::text, text); }
        // No suggestion and no fallback: cancelled, or discarded by the continuation filter.
        static Outcome nothing() { return Outcome(Kind::nothing); }
        // The caller falls back to the system model.
        static Outcome unavailable() { return Outcome(Kind::unavailable); }

        Kind kind() const { return kind_; }
        const QString& text() const { return text_; }
        bool operator==(const Outcome&) const = default;

    private:
        explicit Outcome(Kind kind, QString text = {}) : kind_(kind), text_(std::move(text)) {}
        Kind kind_;
        QString text_;
    };

    // Figures of the last finished local generation.
    struct LastRun {
        QString engine;  // the model's display name
        double ms = 0;   // total generation time
        int tokens = 0;  // generated tokens
        int reused = 0;  // prompt tokens taken over from the key-value cache
        int prompt = 0;  // prompt tokens
        bool operator==(const LastRun&) const = default;
    };

    using ModelFactory = std::function<std::shared_ptr<LocalLLMInterface>()>;
    using Executor = std::function<void(std::function<void()>)>;

    struct Environment {
        Settings* settings = nullptr;           // engine, learnLocally; its engine-change hook (required)
        LocalModelStore* store = nullptr;       // installed models and folders (required)
        Scheduler* main = nullptr;              // the clock, announcements, the idle check (required)
        std::function<QStringList(int limit)> stableTerms; // the writing memory's stable terms
        ModelFactory makeModel;                 // default: a new LocalLLM
        Executor background;                    // runs loads and unloads; default: the host's pool
    };

    static constexpr int64_t idleCheckMs = 30000;

    static std::shared_ptr<LocalEngineHost> create(Environment environment);
    // The application's host, created on first use.
    static LocalEngineHost& shared();
    ~LocalEngineHost();

    // At launch: installation changes and engine changes re-evaluate the choice, and the idle
    // check runs every 30 seconds.
    void start();
    // From now on every change of the engine setting re-evaluates the choice. The shared host
    // follows the setting from the moment it is made, before start() and without it.
    void followEngineSetting();

    // The catalog model that should serve completions now, or none ("apple", nothing installed).
    std::optional<LocalModelSpec> resolvedSpec();
    // Makes sure the model is loaded or loading; the load runs in the background.
    void ensureLoaded(const LocalModelSpec& spec);
    // One completion with the loaded model; blocks the calling thread while it generates.
    Outcome complete(const CompletionRequest& request, const LocalModelSpec& spec, const CancelToken& cancel = {});
    // Re-evaluates the choice after the engine setting or the installed models changed.
    void modelsChanged();
    // Unloads a ready model unused for at least `minutes`.
    void unloadIfIdle(double minutes);
    // Drops the model object and goes idle.
    void unload();

    State state() const;
    std::optional<LastRun> lastRun() const;
    QSet<QString> failedIDs() const;

    // Maximum new tokens per completion length: 8, 16, 20, 20.
    static int maxTokens(CompletionLength length);
    // 128 MiB below 9 GB of memory, else 256 MiB.
    static int64_t gpuCacheLimit(int ramGB);
    // 3 minutes below 9 GB of memory, else 10.
    static double idleMinutes(int ramGB);

private:
    explicit LocalEngineHost(Environment environment);

    void runLoad(const std::shared_ptr<LocalLLMInterface>& model, const QString& folder, const LocalModelSpec& spec, const CancelToken& cancel);
    // Takes the model out and goes idle; the caller releases the model and announces.
    std::shared_ptr<LocalLLMInterface> takeModelLocked();
    void release(std::shared_ptr<LocalLLMInterface> model);
    void announce();
    void scheduleIdleCheck();

    Environment env_;
    mutable std::mutex lock_;
    State state_ = State::idle();
    std::shared_ptr<LocalLLMInterface> llm_;
    CancelToken loadTask_;
    QSet<QString> failedIDs_;
    int64_t lastUsedAt_ = 0;
    TaskHandle idleTimer_;
    std::optional<LastRun> lastRun_;
};

} // namespace moxly
