#pragma once
// Requests to the model hub over HTTPS, run on the calling worker thread with its own event loop,
// and the cancel signal that interrupts them.
#include "Core/Local/ModelError.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

class QNetworkReply;

namespace moxly {

// A cancel flag that also tells its subscribers, so a transfer waiting in an event loop can stop
// at once. Thread-safe.
class CancelSignal {
public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // fn runs once, on the cancelling thread (at once when already cancelled), until unsubscribed.
    // fn must be quick: it runs under the signal's mutex so that unsubscribe() waits for it.
    int subscribe(std::function<void()> fn) const;
    void unsubscribe(int id) const;

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::map<int, std::function<void()>> subscribers_;
    mutable int nextId_ = 0;
};

// One GET to the model hub or where it redirects: TLS with the system's trusted certificates plus
// the one named by MOXLY_HUB_CA_FILE (a PEM file; for a stand-in hub), redirects followed only to
// https addresses, and an idle time-out (no bytes for 45 s) rather than a total one.
class HubRequest {
public:
    static constexpr const char* caFileVariable = "MOXLY_HUB_CA_FILE";
    static constexpr int idleTimeoutMs = 45'000;

    enum class Action { proceed, stop };
    // Called once, when the final response's status and headers are known.
    using ResponseHandler = std::function<Action(int status, const QNetworkReply& reply)>;
    // Called for every piece of the body, in order.
    using DataHandler = std::function<Action(const QByteArray& piece)>;

    // A request for url with the hub's TLS and redirect settings.
    static QNetworkRequest make(const QUrl& url);

    // Runs the request on the calling thread, in an event loop of its own, until it ends; call it
    // from a worker thread. Answers none when the transfer completed or a handler stopped it, the
    // cancellation when `cancel` fired, and otherwise the network failure.
    static std::optional<NetworkError> get(const QNetworkRequest& request, const CancelSignal* cancel,
                                           const ResponseHandler& onResponse, const DataHandler& onData);
};

} // namespace moxly
