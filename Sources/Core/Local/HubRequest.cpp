#include "Core/Local/HubRequest.h"

namespace moxly {

void CancelSignal::cancel()
{
    std::lock_guard guard(mutex_);
    if (cancelled_.exchange(true, std::memory_order_acq_rel))
        return;
    for (auto& [id, fn] : subscribers_)
        fn();
}

int CancelSignal::subscribe(std::function<void()> fn)
{
    std::lock_guard guard(mutex_);
    const int id = nextId_++;
    if (isCancelled())
        fn();
    else
        subscribers_.emplace(id, std::move(fn));
    return id;
}

void CancelSignal::unsubscribe(int id)
{
    std::lock_guard guard(mutex_);
    subscribers_.erase(id);
}

} // namespace moxly
