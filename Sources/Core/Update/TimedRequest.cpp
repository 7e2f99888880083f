#include "Core/Update/TimedRequest.h"

#include <QTimer>

namespace moxly {

std::optional<NetworkError> TimedRequest::get(const QNetworkRequest& request, std::chrono::milliseconds limit,
                                              const HubRequest::ResponseHandler& onResponse,
                                              const HubRequest::DataHandler& onData)
{
    CancelSignal cancel;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&cancel] { cancel.cancel(); });
    deadline.start(limit);
    return HubRequest::get(request, &cancel, onResponse, onData);
}

} // namespace moxly
