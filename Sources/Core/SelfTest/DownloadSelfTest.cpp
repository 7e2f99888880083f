#include "Core/SelfTest/DownloadSelfTest.h"

#include "Core/Local/HubOrigin.h"
#include "Core/Local/LocalEngineHost.h"
#include "Core/Local/LocalLLM.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/SelfTest/SelfTest.h"
#include "Support/ByteCountText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace moxly {

namespace {

using Kind = ModelState::Kind;

const QString kCancelPoint = QStringLiteral("download reaches 35 % within 120 s");
const QString kResume = QStringLiteral("resume completes");
const QString kPrompt = QStringLiteral("App: Mail\nSubject: Hi\n\nHey Velka, thanks for getting back to me so qui");

bool isBusy(const ModelState& state)
{
    return state.kind() == Kind::preparing || state.kind() == Kind::downloading || state.kind() == Kind::verifying;
}

QString secondsSince(const DownloadSelfTest::Clock& clock, int64_t startMs)
{
    return QString::asprintf("%.1f s", double(clock.nowMs() - startMs) / 1000.0);
}

// Writes one byte into a model file in place, keeping its size; errors are left to the check
// that follows.
void corrupt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    if (file.seek(3))
        file.write("X", 1);
    file.close();
}

} // namespace

DownloadSelfTest::Clock DownloadSelfTest::Clock::system()
{
    using namespace std::chrono;
    return {[] { return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()); },
            [](int64_t ms) { std::this_thread::sleep_for(milliseconds(ms)); }};
}

// MARK: Progress and polls

std::optional<double> DownloadSelfTest::Progress::fraction(const ModelState& state)
{
    if (state.kind() != Kind::downloading || state.total() < 1)
        return std::nullopt;
    return std::min(1.0, double(state.received()) / double(state.total()));
}

void DownloadSelfTest::Progress::show(const ModelState& state, int64_t nowMs)
{
    const std::optional<double> share = fraction(state);
    if (!share || (lastLineMs_ && nowMs - *lastLineMs_ <= progressEveryMs))
        return;
    // The share is capped at one; the percentage is counted in integers, so 29 of 100 shows 29.
    SelfTest::print(QStringLiteral("  progress %1%").arg(std::min<int64_t>(state.percent(), 100)));
    lastLineMs_ = nowMs;
}

std::optional<int> DownloadSelfTest::awaitCancelPoint(const StateReader& state, const Clock& clock, Progress& progress)
{
    const int64_t start = clock.nowMs();
    for (;;) {
        const ModelState s = state();
        if (s.kind() == Kind::failed) {
            SelfTest::print(QStringLiteral("download failed early: ") + s.message());
            return 1;
        }
        // Finished before a poll saw 35 %: there is nothing left to cancel.
        if (s.kind() == Kind::installed) {
            SelfTest::fail(kCancelPoint, SelfTest::described(s));
            return 1;
        }
        if (s.kind() == Kind::downloading) {
            progress.show(s, clock.nowMs());
            if (Progress::fraction(s).value_or(0) >= cancelAt)
                return std::nullopt;
        }
        if (clock.nowMs() - start >= pollLimitMs) {
            SelfTest::fail(kCancelPoint, SelfTest::described(s));
            return 1;
        }
        clock.sleep(pollMs);
    }
}

std::optional<int> DownloadSelfTest::awaitInstalled(const StateReader& state, const Clock& clock, Progress& progress)
{
    const int64_t start = clock.nowMs();
    for (;;) {
        const ModelState s = state();
        if (s.kind() == Kind::installed)
            return std::nullopt;
        if (s.kind() == Kind::failed) {
            SelfTest::print(QStringLiteral("resume failed: ") + s.message());
            SelfTest::fail(kResume, s.message());
            return 1;
        }
        if (s.kind() == Kind::downloading)
            progress.show(s, clock.nowMs());
        if (clock.nowMs() - start >= pollLimitMs) {
            SelfTest::fail(kResume, SelfTest::described(s));
            return 1;
        }
        clock.sleep(pollMs);
    }
}

ModelState DownloadSelfTest::awaitSettled(const StateReader& state, const Clock& clock, int polls)
{
    for (int poll = 0; poll < polls && isBusy(state()); ++poll)
        clock.sleep(pollMs);
    return state();
}

LocalModelSpec DownloadSelfTest::bogus(const LocalModelSpec& spec)
{
    LocalModelSpec b;
    b.id = QStringLiteral("mox-bogus");
    b.name = QStringLiteral("Bogus");
    b.repo = QStringLiteral("mlx-community/does-not-exist-moxly-xyz");
    b.revision = QStringLiteral("main");
    b.approxBytes = 1;
    b.licenseURL = spec.licenseURL;
    b.minRAMGB = 1;
    b.autoPriority = 0;
    b.manifestURL = std::nullopt;
    b.downloadURLTemplate = HubOrigin::address(QStringLiteral("/{repo}/resolve/{revision}/{path}"));
    return b;
}

// MARK: The mode

int DownloadSelfTest::run(const QString& id, ModelManager& store, const Clock& clock)
{
    SelfTest::passed = 0;
    SelfTest::failed = 0;
    const std::optional<LocalModelSpec> found = ModelCatalog::spec(id);
    if (!found) {
        SelfTest::print(QStringLiteral("unknown model id"));
        return 2;
    }
    const LocalModelSpec spec = *found;
    // The run ends by removing the model: an installation of the user's own is left alone.
    if (store.isInstalled(id)) {
        SelfTest::print(QStringLiteral("model already installed: remove it first"));
        return 2;
    }
    const std::optional<int64_t> free = ModelManager::freeDiskBytes();
    SelfTest::print(QStringLiteral("models root: ") + ModelManager::root() + QStringLiteral("   free disk: ")
                    + (free ? ByteCountText::file(*free) : QStringLiteral("?")));

    // A repository that does not exist.
    const LocalModelSpec bogusSpec = bogus(spec);
    store.install(bogusSpec);
    const ModelState bogusState = awaitSettled([&] { return store.state(bogusSpec.id); }, clock, 200);
    if (bogusState.kind() == Kind::failed)
        SelfTest::check(true, QStringLiteral("bad repo -> friendly failure: ") + bogusState.message());
    else
        SelfTest::fail(QStringLiteral("bad repo should fail"), SelfTest::described(bogusState));

    // The real download, cancelled at 35 %.
    const StateReader state = [&] { return store.state(id); };
    Progress progress;
    const int64_t t0 = clock.nowMs();
    store.install(spec);
    if (const std::optional<int> code = awaitCancelPoint(state, clock, progress))
        return *code;
    store.cancel(id);
    const ModelState afterCancel = awaitSettled(state, clock, 100);
    SelfTest::check(afterCancel.kind() == Kind::notInstalled, QStringLiteral("cancel returns to not-installed"),
                    [&] { return SelfTest::described(afterCancel); });
    SelfTest::check(store.hasPartialDownload(id), QStringLiteral("partial files kept for resume"));
    SelfTest::print(QStringLiteral("  cancelled after ") + secondsSince(clock, t0));

    // Resumed from the partial files.
    const int64_t t1 = clock.nowMs();
    progress.restart();
    store.install(spec);
    if (const std::optional<int> code = awaitInstalled(state, clock, progress))
        return *code;
    SelfTest::check(store.isInstalled(id), QStringLiteral("installed after resume (sizes match manifest)"));
    SelfTest::print(QStringLiteral("  resumed + finished in ") + secondsSince(clock, t1));
    const std::optional<QString> problem = store.verifyNow(id);
    SelfTest::check(!problem, QStringLiteral("verify: every file matches its sha256/size"),
                    [&] { return problem.value_or(QString()); });
    SelfTest::check(!store.hasPartialDownload(id), QStringLiteral("staging folder cleaned up"));

    // The installed model loads and answers.
    LocalLLM llm;
    try {
        llm.load(ModelManager::directory(id), LocalEngineHost::gpuCacheLimit(ModelCatalog::physicalRAMGB()));
    } catch (const std::exception& e) {
        SelfTest::fail(QStringLiteral("load installed model"), SelfTest::described(e));
        return 1;
    }
    std::optional<LocalGeneration> generated;
    try {
        generated = llm.generate(kPrompt, 10, CompletionLength::short_, true);
    } catch (const std::exception&) {
        generated.reset();
    }
    SelfTest::print(QStringLiteral("  generated: ")
                    + SelfTest::quoted(SelfTest::described(generated ? std::optional(generated->text) : std::nullopt))
                    + QStringLiteral(" heal=") + SelfTest::described(generated ? generated->healPrefix : std::nullopt));
    SelfTest::check(generated && !generated->text.isEmpty(), QStringLiteral("installed model generates text"));
    llm.unload();

    // A changed byte in a listed file.
    if (const std::optional<ModelManifest> manifest = ModelManager::readManifest(id)) {
        const bool listsConfig = std::any_of(manifest->files.begin(), manifest->files.end(), [](const auto& file) {
            return file.path == QLatin1String("config.json");
        });
        if (listsConfig) {
            corrupt(ModelManager::directory(id) + QStringLiteral("/config.json"));
            const std::optional<QString> noticed = store.verifyNow(id);
            SelfTest::check(noticed.has_value(), QStringLiteral("verify detects a corrupted file"),
                            [&] { return noticed.value_or(QStringLiteral("no error")); });
        }
    }

    store.remove(id);
    SelfTest::check(!store.isInstalled(id) && !QFileInfo::exists(ModelManager::directory(id)),
                    QStringLiteral("remove deletes the model"));

    SelfTest::printSummary();
    return SelfTest::failed == 0 ? 0 : 1;
}

} // namespace moxly
