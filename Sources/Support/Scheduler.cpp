#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTimeZone>
#include <chrono>

namespace moxly {

void TaskHandle::cancel()
{
    if (state_)
        state_->cancelled.store(true);
}

bool TaskHandle::isCancelled() const
{
    return state_ && state_->cancelled.load();
}

bool TaskHandle::isPending() const
{
    return state_ && !state_->cancelled.load() && !state_->finished.load();
}

TaskHandle Scheduler::makeHandle()
{
    return TaskHandle(std::make_shared<TaskHandle::State>());
}

Scheduler::Task Scheduler::guarded(const TaskHandle& handle, Task fn)
{
    return [state = handle.state_, fn = std::move(fn)]() {
        if (state->cancelled.load())
            return;
        state->finished.store(true);
        fn();
    };
}

// MARK: - QtScheduler

namespace {
int64_t monotonicMs()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
} // namespace

QtScheduler::QtScheduler()
{
    auto* app = QCoreApplication::instance();
    Q_ASSERT(app);
    // Parented to the application so it goes away with it; posts after that are dropped.
    auto* ctx = new QObject();
    ctx->moveToThread(app->thread());
    ctx->setParent(app);
    context_ = ctx;
    monotonicMs();
}

QtScheduler::~QtScheduler()
{
    if (context_)
        context_->deleteLater();
}

QtScheduler& QtScheduler::shared()
{
    static QtScheduler* instance = new QtScheduler();
    return *instance;
}

int64_t QtScheduler::now() const
{
    return monotonicMs();
}

QDateTime QtScheduler::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

void QtScheduler::post(Task fn)
{
    QObject* ctx = context_.data();
    if (!ctx)
        return;
    QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
}

TaskHandle QtScheduler::postAfter(int64_t delayMs, Task fn)
{
    TaskHandle handle = makeHandle();
    Task task = guarded(handle, std::move(fn));
    if (delayMs <= 0) {
        post(std::move(task));
        return handle;
    }
    const int64_t deadline = now() + delayMs;
    QObject* ctx = context_.data();
    if (!ctx)
        return handle;
    QMetaObject::invokeMethod(
        ctx,
        [ctx, deadline, task = std::move(task)]() mutable {
            const int64_t remaining = std::max<int64_t>(0, deadline - monotonicMs());
            auto* timer = new QTimer(ctx);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, ctx, [timer, task = std::move(task)]() {
                timer->deleteLater();
                task();
            });
            timer->start(int(std::min<int64_t>(remaining, INT32_MAX)));
        },
        Qt::QueuedConnection);
    return handle;
}

// MARK: - VirtualScheduler

VirtualScheduler::VirtualScheduler()
    : wallBase_(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC)
{
}

int64_t VirtualScheduler::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

QDateTime VirtualScheduler::currentDateTime() const
{
    std::lock_guard lock(mutex_);
    return wallBase_.addMSecs(now_);
}

void VirtualScheduler::setCurrentDateTime(const QDateTime& wallClockAtNow)
{
    std::lock_guard lock(mutex_);
    wallBase_ = wallClockAtNow.addMSecs(-now_);
}

void VirtualScheduler::post(Task fn)
{
    {
        std::lock_guard lock(mutex_);
        queue_.emplace(std::make_pair(now_, seq_++), Entry{std::move(fn), TaskHandle()});
    }
    posted_.notify_all();
}

TaskHandle VirtualScheduler::postAfter(int64_t delayMs, Task fn)
{
    TaskHandle handle = makeHandle();
    {
        std::lock_guard lock(mutex_);
        queue_.emplace(std::make_pair(now_ + std::max<int64_t>(0, delayMs), seq_++),
                       Entry{guarded(handle, std::move(fn)), handle});
    }
    posted_.notify_all();
    return handle;
}

bool VirtualScheduler::runOne(int64_t limit)
{
    Task fn;
    {
        std::lock_guard lock(mutex_);
        // Cancelled tasks are dropped without counting as a run.
        while (!queue_.empty() && queue_.begin()->second.handle.isCancelled())
            queue_.erase(queue_.begin());
        if (queue_.empty() || queue_.begin()->first.first > limit)
            return false;
        auto it = queue_.begin();
        now_ = std::max(now_, it->first.first);
        fn = std::move(it->second.fn);
        queue_.erase(it);
    }
    fn();
    return true;
}

void VirtualScheduler::advance(int64_t ms)
{
    int64_t target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + std::max<int64_t>(0, ms);
    }
    while (runOne(target)) {
    }
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, target);
}

int VirtualScheduler::runUntilIdle()
{
    int count = 0;
    while (runOne(now()))
        ++count;
    return count;
}

int VirtualScheduler::drain(int maxTasks)
{
    int count = 0;
    while (count < maxTasks && runOne(INT64_MAX))
        ++count;
    return count;
}

bool VirtualScheduler::waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        runUntilIdle();
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(mutex_);
        // Wake on a new post, or after a short slice for conditions set by other threads directly.
        posted_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

int VirtualScheduler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [key, entry] : queue_)
        if (!entry.handle.isCancelled())
            ++n;
    return n;
}

int64_t VirtualScheduler::nextDelay() const
{
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : queue_)
        if (!entry.handle.isCancelled())
            return std::max<int64_t>(0, key.first - now_);
    return -1;
}

} // namespace moxly
