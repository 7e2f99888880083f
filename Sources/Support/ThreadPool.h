#pragma once
// The shared pool for concurrent work that needs no order of its own.
#include <QThreadPool>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace moxly {

class ThreadPool {
public:
    // maxThreads <= 0: one thread per core.
    explicit ThreadPool(int maxThreads = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    static ThreadPool& shared();

    int maxThreads() const;
    void async(std::function<void()> fn);

    // Runs fn on the pool; the future carries its result or exception.
    template <typename F>
    auto submit(F&& fn) -> std::future<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto result = task->get_future();
        async([task] { (*task)(); });
        return result;
    }

    // Waits until every queued task has run.
    void waitForDone();

private:
    QThreadPool pool_;
};

} // namespace moxly
