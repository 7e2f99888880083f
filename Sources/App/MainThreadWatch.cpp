#include "App/MainThreadWatch.h"
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QSaveFile>
#include <algorithm>
#include <chrono>

namespace moxly {

namespace {

constexpr int kIntervalMs = 2;
constexpr size_t kKept = 5000;

} // namespace

std::unique_ptr<MainThreadWatch> MainThreadWatch::fromEnvironment()
{
    const QString path = qEnvironmentVariable("MOXLY_MAIN_THREAD_WATCH");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<MainThreadWatch>(path, kIntervalMs);
}

MainThreadWatch::MainThreadWatch(QString path, int intervalMs)
    : path_(std::move(path)), intervalMs_(intervalMs), receiver_(std::make_unique<QObject>())
{
    thread_ = std::thread([this] { run(); });
}

MainThreadWatch::~MainThreadWatch()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    QSaveFile file(path_);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(report().toUtf8());
        file.commit();
    }
}

QString MainThreadWatch::report() const
{
    std::lock_guard lock(mutex_);
    QString text = QStringLiteral("pings %1\nlongest_ms %2\nover_frame %3\n")
                       .arg(pings_)
                       .arg(longest_, 0, 'f', 1)
                       .arg(overFrame_);
    for (const Wait& wait : waits_)
        text += QStringLiteral("wait %1 ms at %2\n")
                    .arg(wait.ms, 0, 'f', 1)
                    .arg(QDateTime::fromMSecsSinceEpoch(wait.startedMsSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz")));
    return text;
}

void MainThreadWatch::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // One task at a time: the next is handed over once this one has run (or the watch ends).
        const auto sent = Clock::now();
        const int64_t sentWall = QDateTime::currentMSecsSinceEpoch();
        auto ran = std::make_shared<std::atomic<bool>>(false);
        lock.unlock();
        QMetaObject::invokeMethod(receiver_.get(), [this, ran] {
            std::lock_guard guard(mutex_);
            ran->store(true);
            wake_.notify_all();
        }, Qt::QueuedConnection);
        lock.lock();
        wake_.wait(lock, [&] { return ran->load() || stopping_; });
        if (!ran->load())
            break;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        ++pings_;
        if (ms > frameMs)
            ++overFrame_;
        longest_ = std::max(longest_, ms);
        if (ms >= noteMs && waits_.size() < kKept)
            waits_.push_back({ms, sentWall});
        wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stopping_; });
    }
}

} // namespace moxly
