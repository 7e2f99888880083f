// Prints how fast the model store installs a model from the stand-in hub over HTTPS on the
// loopback interface, how fast it hashes a large file, and how much memory hashing takes.
// Usage: moxly-bench-model-store [weights MiB, default 256]
#include "Core/Local/HubRequest.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelManager.h"
#include "StandInHub.h"
#include "Support/AppPaths.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace moxly;

namespace {

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double mibPerSecond(int64_t bytes, qint64 ms) { return ms > 0 ? double(bytes) / (1 << 20) / (double(ms) / 1000.0) : 0.0; }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int64_t mib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 256;
    const int64_t size = mib << 20;

    QTemporaryDir home;
    ScopedHomeOverride override(home.path());
    qputenv(ModelManager::modelsDirVariable, (home.path() + "/models").toUtf8());

    // Hashing first, before the hub holds the weights in memory.
    const QString big = home.filePath("weights.bin");
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        std::mt19937_64 random(7);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int64_t done = 0; done < size; done += block.size()) {
            for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
                const uint64_t v = random();
                memcpy(block.data() + i, &v, 8);
            }
            f.write(block);
        }
    }
    const long rssBeforeHash = peakRssKiB();
    QElapsedTimer timer;
    timer.start();
    const auto sha = ModelManager::sha256(big);
    const qint64 shaMs = timer.restart();
    const auto git = ModelManager::gitBlobSha1(big, size);
    const qint64 gitMs = timer.elapsed();
    const long rssAfterHash = peakRssKiB();
    std::printf("hash %lld MiB: SHA-256 %.0f MiB/s, git blob SHA-1 %.0f MiB/s, peak memory growth %ld KiB (%s)\n",
                (long long)mib, mibPerSecond(size, shaMs), mibPerSecond(size, gitMs), rssAfterHash - rssBeforeHash,
                sha && git ? "ok" : "failed");

    std::string weights;
    {
        QFile f(big);
        f.open(QIODevice::ReadOnly);
        weights = f.readAll().toStdString();
    }
    QFile::remove(big);
    tools::StandInHub hub;
    qputenv("MOXLY_HUB_ORIGIN", QByteArray::fromStdString(hub.origin()));
    qputenv(HubRequest::caFileVariable, QByteArray::fromStdString(hub.caFile()));
    const LocalModelSpec spec = ModelCatalog::lite();
    hub.addRepo(spec.repo.toStdString(), spec.revision.toStdString(),
                {{"model.safetensors", weights, true}, {"config.json", "{}", false}, {"tokenizer.json", "{}", false}});
    weights.clear();
    weights.shrink_to_fit();

    VirtualScheduler main;
    ModelManager store(main, [] { return std::optional<int64_t>(); });
    timer.restart();
    store.install(spec);
    main.waitFor(
        [&] {
            const auto k = store.state(spec.id).kind();
            return k == ModelState::Kind::installed || k == ModelState::Kind::failed || k == ModelState::Kind::notInstalled;
        },
        600'000);
    const qint64 installMs = timer.elapsed();
    std::printf("install %lld MiB over loopback HTTPS with verification: %lld ms, %.0f MiB/s (%s)\n", (long long)mib,
                (long long)installMs, mibPerSecond(size, installMs),
                store.state(spec.id).debugDescription().toUtf8().constData());
    return store.state(spec.id).kind() == ModelState::Kind::installed ? 0 : 1;
}
