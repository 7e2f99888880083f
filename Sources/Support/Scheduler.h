#pragma once
// Time and deferred work. Time-dependent logic takes a Scheduler so that tests can run it on a
// virtual clock and check exact delays.
#include <QDateTime>
#include <QPointer>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace moxly {

// A handle on one task posted with a delay. Copies share the task; cancelling any of them stops
// the task from running if it has not started yet. A default-constructed handle refers to nothing.
class TaskHandle {
public:
    TaskHandle() = default;
    void cancel();
    bool isCancelled() const;
    // True while the task is waiting to run (not run yet and not cancelled).
    bool isPending() const;

private:
    friend class Scheduler;
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
    };
    explicit TaskHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

class Scheduler {
public:
    using Task = std::function<void()>;
    virtual ~Scheduler() = default;

    // A monotonic clock in milliseconds; only differences are meaningful.
    virtual int64_t now() const = 0;
    // The wall clock.
    virtual QDateTime currentDateTime() const = 0;
    // Runs fn on the scheduler's thread as soon as possible, after tasks posted before it.
    virtual void post(Task fn) = 0;
    // Runs fn on the scheduler's thread once delayMs milliseconds have passed (0 or less: as post).
    virtual TaskHandle postAfter(int64_t delayMs, Task fn) = 0;

protected:
    // Helpers for implementations: a fresh handle and the wrapper that honours cancellation.
    static TaskHandle makeHandle();
    static Task guarded(const TaskHandle& handle, Task fn);
};

// Runs tasks on the thread of the Qt application (the main thread). Safe to post from any thread.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    // The scheduler of the running application's main thread.
    static QtScheduler& shared();

    int64_t now() const override;
    QDateTime currentDateTime() const override;
    void post(Task fn) override;
    TaskHandle postAfter(int64_t delayMs, Task fn) override;

private:
    QPointer<QObject> context_;
};

// A virtual clock for tests: time stands still until advance() moves it, and tasks run on the
// thread that calls advance(), runUntilIdle(), drain() or waitFor(). Tasks may be posted from any
// thread. Tasks due at the same time run in the order they were posted.
class VirtualScheduler final : public Scheduler {
public:
    VirtualScheduler();

    int64_t now() const override;
    QDateTime currentDateTime() const override;
    void post(Task fn) override;
    TaskHandle postAfter(int64_t delayMs, Task fn) override;

    // Moves the clock forward by ms, running every task that falls due on the way at its own time
    // (now() reads that time while it runs), then leaves the clock at the target time.
    void advance(int64_t ms);
    // Runs every task that is due now, including those posted meanwhile; the clock does not move.
    // Returns how many ran.
    int runUntilIdle();
    // Runs every task, moving the clock to each delayed task's time, until none is left or
    // maxTasks have run. Returns how many ran.
    int drain(int maxTasks = 100000);
    // For work on real threads that posts back here: runs due tasks until pred() holds or
    // timeoutMs of real time pass. The virtual clock does not move.
    bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

    // Number of tasks waiting (cancelled ones excluded).
    int pendingCount() const;
    // Milliseconds until the next waiting task falls due, or -1 when none waits.
    int64_t nextDelay() const;
    void setCurrentDateTime(const QDateTime& wallClockAtNow);

private:
    struct Entry {
        Task fn;
        TaskHandle handle;
    };
    bool runOne(int64_t limit);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::multimap<std::pair<int64_t, uint64_t>, Entry> queue_;
    uint64_t seq_ = 0;
    int64_t now_ = 0;
    QDateTime wallBase_;
};

} // namespace moxly
