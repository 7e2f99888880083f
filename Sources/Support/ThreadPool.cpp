#include "Support/ThreadPool.h"

#include <QThread>

namespace moxly {

ThreadPool::ThreadPool(int maxThreads)
{
    pool_.setMaxThreadCount(maxThreads > 0 ? maxThreads : std::max(2, QThread::idealThreadCount()));
}

ThreadPool::~ThreadPool()
{
    pool_.waitForDone();
}

ThreadPool& ThreadPool::shared()
{
    static ThreadPool pool;
    return pool;
}

int ThreadPool::maxThreads() const
{
    return pool_.maxThreadCount();
}

void ThreadPool::async(std::function<void()> fn)
{
    pool_.start(std::move(fn));
}

void ThreadPool::waitForDone()
{
    pool_.waitForDone();
}

} // namespace moxly
