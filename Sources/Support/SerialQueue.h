#pragma once
// A named serial queue: one worker thread running its tasks one at a time, first in first out.
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace moxly {

class SerialQueue {
public:
    explicit SerialQueue(QString name);
    // Runs the tasks already queued, then stops the worker.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& name() const { return name_; }
    // True when called from this queue's worker thread.
    bool isCurrent() const;

    // Queues fn and returns at once.
    void async(std::function<void()> fn);

    // Queues fn and waits for its result. Called from the queue's own thread, runs fn inline
    // (it cannot wait for itself). Exceptions thrown by fn reach the caller.
    template <typename F>
    auto sync(F&& fn) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if (isCurrent())
            return fn();
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        std::future<R> result = task->get_future();
        async([task] { (*task)(); });
        return result.get();
    }

private:
    void run();

    QString name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace moxly
