#include "Core/Update/TimedRequest.h"

#include <QTimer>

namespace moxly {

std::optional<NetworkError> TimedRequest::withDeadline(
    std::chrono::milliseconds limit, const std::function<std::optional<NetworkError>(const CancelSignal*)>& run)
{
    CancelSignal cancel;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&cancel] { cancel.cancel(); });
    deadline.start(limit);
    return run(&cancel);
}

std::optional<NetworkError> TimedRequest::getLimited(const QNetworkRequest& request, std::chrono::milliseconds limit,
                                                     qint64 maxBytes, HubRequest::Limited& outcome,
                                                     const HubRequest::DataHandler& onData)
{
    return withDeadline(limit, [&](const CancelSignal* cancel) {
        return HubRequest::getLimited(request, cancel, maxBytes, outcome, onData);
    });
}

std::optional<NetworkError> TimedRequest::readBody(const QNetworkRequest& request, std::chrono::milliseconds limit,
                                                   qint64 maxBytes, HubRequest::Body& body)
{
    return withDeadline(limit, [&](const CancelSignal* cancel) { return HubRequest::readBody(request, cancel, maxBytes, body); });
}

} // namespace moxly
