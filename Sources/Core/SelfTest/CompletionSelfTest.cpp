#include "Core/SelfTest/CompletionSelfTest.h"

#include "Core/Completion/CompletionEngine.h"
#include "Core/Completion/Sanitizer.h"
#include "Core/Local/LocalEngineHost.h"
#include "Core/Local/ModelManager.h"
#include "Core/SelfTest/EngineSelfTest.h"
#include "Core/SelfTest/SelfTest.h"
#include "Core/Settings/Settings.h"
#include "Runtime/Memory.h"
#include "Support/TextUtil.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace moxly {

namespace {

using Clock = std::chrono::steady_clock;
using HostKind = LocalEngineHost::State::Kind;

const QString kBroken = QStringLiteral("mox-lite");
const QString kTrailingBefore = QStringLiteral("Remember to buy ");

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void sleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Timed {
    std::optional<QString> text;
    double ms = 0;
};

Timed timedComplete(CompletionEngine& engine, const CompletionRequest& request)
{
    const Clock::time_point start = Clock::now();
    std::optional<QString> text = engine.complete(request);
    return {std::move(text), msSince(start)};
}

// Waits up to 30 s for the host to be ready with `id`; a failed load ends the wait at once.
bool waitUntilReady(LocalEngineHost& host, const QString& id)
{
    const Clock::time_point start = Clock::now();
    while (msSince(start) < double(CompletionSelfTest::readyWaitMs)) {
        const LocalEngineHost::State state = host.state();
        if (state.kind() == HostKind::failed)
            return false;
        if (state.is(HostKind::ready, id))
            return true;
        sleepMs(CompletionSelfTest::readyPollMs);
    }
    return false;
}

QString resolvedID(LocalEngineHost& host)
{
    const std::optional<LocalModelSpec> spec = host.resolvedSpec();
    return spec ? spec->id : QString();
}

// Writes the engine value found at the start back when the mode returns, whichever way.
class EngineSettingRestorer {
public:
    explicit EngineSettingRestorer(Settings& settings) : settings_(settings), value_(settings.engine()) {}
    ~EngineSettingRestorer() { settings_.setEngine(value_); }
    EngineSettingRestorer(const EngineSettingRestorer&) = delete;
    EngineSettingRestorer& operator=(const EngineSettingRestorer&) = delete;

private:
    Settings& settings_;
    QString value_;
};

// Waits, when the mode returns, for a load the host still runs to end (bounded like a ready
// wait), so that the process does not end while a model is being loaded and warmed up on another
// thread.
class LoadSettler {
public:
    explicit LoadSettler(LocalEngineHost& host) : host_(host) {}
    ~LoadSettler()
    {
        const Clock::time_point start = Clock::now();
        while (host_.state().kind() == HostKind::loading && msSince(start) < double(CompletionSelfTest::readyWaitMs))
            sleepMs(CompletionSelfTest::readyPollMs);
    }
    LoadSettler(const LoadSettler&) = delete;
    LoadSettler& operator=(const LoadSettler&) = delete;

private:
    LocalEngineHost& host_;
};

// The broken-model step: a "mox-lite" that cannot be loaded must fail, be skipped by the engine
// choice, and leave requests answered.
void checkBrokenModel(const CompletionSelfTest::Environment& env)
{
    env.settings->setEngine(kBroken);
    env.host->modelsChanged();
    for (int poll = 0; poll < 100 && env.host->state().kind() != HostKind::failed; ++poll)
        sleepMs(100);
    const LocalEngineHost::State state = env.host->state();
    if (state.kind() == HostKind::failed) {
        SelfTest::check(state.id() == kBroken,
                        QStringLiteral("broken model reports a load failure: ") + TextUtil::prefix(state.message(), 80));
    } else {
        SelfTest::fail(QStringLiteral("broken model should fail to load"), SelfTest::described(state));
    }
    SelfTest::check(resolvedID(*env.host) != kBroken, QStringLiteral("failed model is skipped by engine selection"));
    const std::optional<QString> r = env.engine->complete(CompletionSelfTest::midWordRequest());
    SelfTest::check(r.has_value(), QStringLiteral("requests still answered after a failed load"),
                    [&] { return SelfTest::described(r); });
    env.settings->setEngine(QStringLiteral("auto"));
    env.host->modelsChanged();
}

} // namespace

CompletionSelfTest::Environment CompletionSelfTest::Environment::shared()
{
    Environment env;
    env.engine = &CompletionEngine::shared();
    env.host = &LocalEngineHost::shared();
    env.store = &ModelManager::shared();
    env.settings = &Settings::shared();
    env.activeBytes = [] { return rt::Memory::activeBytes(); };
    return env;
}

CompletionRequest CompletionSelfTest::midWordRequest()
{
    CompletionRequest r;
    r.appName = QStringLiteral("Mail");
    r.bundleID = QStringLiteral("com.apple.mail");
    r.windowTitle = QStringLiteral("Quarterly planning");
    r.textBefore = QStringLiteral("Hey Velka, thanks for getting back to me so qui");
    r.length = CompletionLength::short_;
    return r;
}

CompletionRequest CompletionSelfTest::trailingSpaceRequest()
{
    CompletionRequest r;
    r.appName = QStringLiteral("Notes");
    r.textBefore = kTrailingBefore;
    r.length = CompletionLength::short_;
    return r;
}

int CompletionSelfTest::run(const Environment& env)
{
    SelfTest::passed = 0;
    SelfTest::failed = 0;
    CompletionEngine& engine = *env.engine;
    LocalEngineHost& host = *env.host;
    // Destroyed in reverse order: the setting is written back first, then its load settles.
    const LoadSettler settler(host);
    const EngineSettingRestorer restorer(*env.settings);
    env.settings->setEngine(QStringLiteral("auto"));

    QStringList installed;
    for (const LocalModelSpec& spec : env.store->installedSpecs())
        installed.append(spec.id);
    const std::optional<LocalModelSpec> chosen = host.resolvedSpec();
    SelfTest::print(QStringLiteral("installed: ") + SelfTest::described(installed) + QStringLiteral("  apple: ")
                    + CompletionEngine::name(engine.appleStatus()) + QStringLiteral("  resolved: ")
                    + (chosen ? chosen->id : QStringLiteral("apple")));
    if (!chosen) {
        SelfTest::print(QStringLiteral("no local model installed (set MOXLY_MODELS_DIR)"));
        return 2;
    }
    const LocalModelSpec m = *chosen;
    const CompletionRequest r1 = midWordRequest();
    const CompletionRequest r2 = trailingSpaceRequest();

    CompletionEngine::Status status = engine.status();
    SelfTest::print(QStringLiteral("status before load: ") + status.title + QStringLiteral(" | chip: ") + status.chip
                    + QStringLiteral(" | ready=") + SelfTest::boolText(status.isReady));

    // The first request: the system model answers while the local model loads, when it can.
    const Timed first = timedComplete(engine, r1);
    const bool readyThen = host.state().is(HostKind::ready, m.id);
    SelfTest::print(QStringLiteral("first request: ") + SelfTest::quoted(SelfTest::described(first.text))
                    + QStringLiteral(" in ") + SelfTest::wholeMs(first.ms)
                    + QStringLiteral(" ms, local ready at that time: ") + SelfTest::boolText(readyThen));
    if (engine.appleReady())
        SelfTest::check(first.ms < fallbackLimitMs,
                        QStringLiteral("first request is answered without waiting for the local load (system-model fallback)"),
                        [&] { return SelfTest::shortest(first.ms) + QStringLiteral(" ms"); });
    SelfTest::check(waitUntilReady(host, m.id), QStringLiteral("local model finishes loading in the background"));

    status = engine.status();
    SelfTest::print(QStringLiteral("status after load: ") + status.title + QStringLiteral(" | chip: ") + status.chip);
    SelfTest::check(status.title == m.name + QStringLiteral(" is ready") && status.engineName == m.name,
                    QStringLiteral("status names the active local engine"));

    // Repeated local completions, reusing the key-value cache.
    QStringList timings;
    std::optional<QString> last;
    for (int i = 0; i < 5; ++i) {
        Timed t = timedComplete(engine, r1);
        timings.append(SelfTest::wholeMs(t.ms));
        last = std::move(t.text);
    }
    SelfTest::check(last && last->startsWith(QStringLiteral("ckly")),
                    QStringLiteral("local completion continues exactly at the caret"),
                    [&] { return QStringLiteral("got ") + SelfTest::described(last); });
    SelfTest::print(QStringLiteral("local complete() ms: [") + timings.join(QStringLiteral(", "))
                    + QStringLiteral("]  lastRun=") + SelfTest::described(host.lastRun()));

    // After a trailing blank the answer must not bring a blank of its own.
    const std::optional<QString> raw = engine.complete(r2);
    const std::optional<QString> final =
        raw ? Sanitizer::clean(*raw, kTrailingBefore, QString(), CompletionLength::short_) : std::nullopt;
    SelfTest::print(QStringLiteral("trailing space: raw=") + SelfTest::described(raw) + QStringLiteral(" final=")
                    + SelfTest::described(final));
    SelfTest::check(final && !final->isEmpty() && !final->startsWith(u' '),
                    QStringLiteral("trailing-space completion has no leading space"));

    // The idle unload releases the weights; the next request loads the model again.
    host.unloadIfIdle(0);
    sleepMs(300);
    SelfTest::check(host.state().kind() == HostKind::idle, QStringLiteral("idle unload drops the model"));
    status = engine.status();
    SelfTest::print(QStringLiteral("status while unloaded: ") + status.title + QStringLiteral(" | ready=")
                    + SelfTest::boolText(status.isReady) + QStringLiteral(" | mlx active ")
                    + EngineSelfTest::megabytes(env.activeBytes()));
    const bool released = env.activeBytes() < releasedBelowBytes;
    SelfTest::check(released, QStringLiteral("weights released after unload (") + EngineSelfTest::megabytes(env.activeBytes())
                                   + QStringLiteral(" still active)"));

    const Timed whileUnloaded = timedComplete(engine, r1);
    SelfTest::print(QStringLiteral("request while unloaded: ") + SelfTest::quoted(SelfTest::described(whileUnloaded.text))
                    + QStringLiteral(" in ") + SelfTest::wholeMs(whileUnloaded.ms) + QStringLiteral(" ms"));
    SelfTest::check(waitUntilReady(host, m.id), QStringLiteral("model lazily reloads after idle unload"));
    SelfTest::check(engine.complete(r1).has_value(), QStringLiteral("local engine answers again after reload"));

    if (env.store->isInstalled(kBroken))
        checkBrokenModel(env);

    // The engine setting routes requests.
    env.settings->setEngine(QStringLiteral("apple"));
    SelfTest::check(!engine.appleReady()
                        || (!host.resolvedSpec() && engine.status().engineName == CompletionEngine::systemModelName()),
                    QStringLiteral("engine=apple routes to the system model"));
    env.settings->setEngine(m.id);
    SelfTest::check(resolvedID(host) == m.id, QStringLiteral("engine=") + m.id + QStringLiteral(" selects that model"));
    env.settings->setEngine(QStringLiteral("mox-not-installed"));
    SelfTest::check(resolvedID(host) == m.id, QStringLiteral("unknown / uninstalled choice falls back to auto"));

    SelfTest::printSummary();
    return SelfTest::failed == 0 ? 0 : 1;
}

} // namespace moxly
