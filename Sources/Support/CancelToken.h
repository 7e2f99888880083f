#pragma once
// A flag shared between whoever starts a piece of work and the work itself; copies share it.
#include <atomic>
#include <memory>

namespace moxly {

class CancelToken {
public:
    CancelToken() : state_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { state_->store(true, std::memory_order_release); }
    bool isCancelled() const { return state_->load(std::memory_order_acquire); }
    bool operator==(const CancelToken& other) const { return state_ == other.state_; }

private:
    std::shared_ptr<std::atomic<bool>> state_;
};

} // namespace moxly
