#pragma once
// Requests to the model hub over HTTPS, run on the calling worker thread with its own event loop,
// and the cancel signal that interrupts them.
#include "Core/Local/ModelError.h"

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace moxly {

// A cancel flag that also tells its subscribers, so a transfer waiting in an event loop can stop
// at once. Thread-safe.
class CancelSignal {
public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // fn runs once, on the cancelling thread (at once when already cancelled), until unsubscribed.
    // fn must be quick: it runs under the signal's mutex so that unsubscribe() waits for it.
    int subscribe(std::function<void()> fn);
    void unsubscribe(int id);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::map<int, std::function<void()>> subscribers_;
    int nextId_ = 0;
};

} // namespace moxly
