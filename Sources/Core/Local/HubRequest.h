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
    // The most a transfer holds unread between the network and its handlers.
    static constexpr qint64 readAheadBytes = 1024 * 1024;

    enum class Action { proceed, stop };
    // Called once, when the final response's status and headers are known.
    using ResponseHandler = std::function<Action(int status, const QNetworkReply& reply)>;
    // Called for every piece of the body, in order.
    using DataHandler = std::function<Action(const QByteArray& piece)>;

    // A request for url with the hub's TLS and redirect settings, asking for the body as it is
    // (no compression).
    static QNetworkRequest make(const QUrl& url);

    // Runs the request on the calling thread, in an event loop of its own, until it ends; call it
    // from a worker thread. Answers none when the transfer completed or a handler stopped it, the
    // cancellation when `cancel` fired, and otherwise the network failure. A handler that stops
    // the transfer ends it at once, whatever the status (an error page is never read on).
    static std::optional<NetworkError> get(const QNetworkRequest& request, const CancelSignal* cancel,
                                           const ResponseHandler& onResponse, const DataHandler& onData);

    // How a transfer read with a limit ended.
    struct Limited {
        int status = 0;         // the final status (0 where the scheme has none)
        bool tooLarge = false;  // it announced or sent more than the limit: the transfer stopped
    };
    // As get, handing the body of a 0 or 2xx answer to onData, at most maxBytes of it; any other
    // status, or an announced or sent length over the limit, ends the transfer as soon as it is
    // known.
    static std::optional<NetworkError> getLimited(const QNetworkRequest& request, const CancelSignal* cancel,
                                                  qint64 maxBytes, Limited& outcome, const DataHandler& onData);

    // A body read whole into memory.
    struct Body : Limited {
        QByteArray bytes;  // empty unless the status is 0 or 2xx and the body within the limit
    };
    // As getLimited, reading the body into `body`.
    static std::optional<NetworkError> readBody(const QNetworkRequest& request, const CancelSignal* cancel,
                                                qint64 maxBytes, Body& body);
    // The answer's announced length, when it has one.
    static std::optional<qint64> announcedLength(const QNetworkReply& reply);
};

} // namespace moxly
