#include "Support/SerialQueue.h"

#include <pthread.h>

namespace moxly {

SerialQueue::SerialQueue(QString name) : name_(std::move(name))
{
    worker_ = std::thread([this] { run(); });
    // Thread names are limited to 15 bytes; keep the end, which is the distinctive part.
    QByteArray threadName = name_.toUtf8();
    if (threadName.size() > 15)
        threadName = threadName.right(15);
    pthread_setname_np(worker_.native_handle(), threadName.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
}

bool SerialQueue::isCurrent() const
{
    return worker_.get_id() == std::this_thread::get_id();
}

void SerialQueue::async(std::function<void()> fn)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(fn));
    }
    wake_.notify_one();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace moxly
