#pragma once
// A request through the hub request layer with a total time limit: cancelled when the time is up,
// so that it never outlives the call. Runs on the calling worker thread.
#include "Core/Local/HubRequest.h"

#include <chrono>

namespace moxly {

class TimedRequest {
public:
    // As HubRequest::getLimited; a request still running at the time limit ends with the
    // cancellation.
    static std::optional<NetworkError> getLimited(const QNetworkRequest& request, std::chrono::milliseconds limit,
                                                  qint64 maxBytes, HubRequest::Limited& outcome,
                                                  const HubRequest::DataHandler& onData);
    // As HubRequest::readBody, within the time limit.
    static std::optional<NetworkError> readBody(const QNetworkRequest& request, std::chrono::milliseconds limit,
                                                qint64 maxBytes, HubRequest::Body& body);

private:
    static std::optional<NetworkError> withDeadline(std::chrono::milliseconds limit,
                                                    const std::function<std::optional<NetworkError>(const CancelSignal*)>& run);
};

} // namespace moxly
