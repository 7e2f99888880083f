#include "Core/Local/HubRequest.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace moxly {

void CancelSignal::cancel()
{
    std::lock_guard guard(mutex_);
    if (cancelled_.exchange(true, std::memory_order_acq_rel))
        return;
    for (auto& [id, fn] : subscribers_)
        fn();
}

int CancelSignal::subscribe(std::function<void()> fn) const
{
    std::lock_guard guard(mutex_);
    const int id = nextId_++;
    if (isCancelled())
        fn();
    else
        subscribers_.emplace(id, std::move(fn));
    return id;
}

void CancelSignal::unsubscribe(int id) const
{
    std::lock_guard guard(mutex_);
    subscribers_.erase(id);
}

namespace {

// The extra trusted certificates named by the environment, read at every request.
QList<QSslCertificate> extraCertificates()
{
    const QString path = qEnvironmentVariable(HubRequest::caFileVariable);
    if (path.isEmpty())
        return {};
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        qWarning().noquote() << HubRequest::caFileVariable << "names no readable PEM certificate:" << path;
    return certificates;
}

NetworkError::Code codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return NetworkError::Code::cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return NetworkError::Code::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return NetworkError::Code::networkConnectionLost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return NetworkError::Code::timedOut;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NetworkError::Code::notConnectedToInternet;
    default:
        return NetworkError::Code::other;
    }
}

// Errors Qt raises for an HTTP status, which the response handler has already seen.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::ProtocolInvalidOperationError && error <= QNetworkReply::UnknownServerError
            && error != QNetworkReply::ProtocolUnknownError && error != QNetworkReply::ProtocolFailure);
}

} // namespace

QNetworkRequest HubRequest::make(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(idleTimeoutMs);
    // Bodies come as sent, never compressed: every limit counts the bytes that arrive, and a small
    // compressed answer cannot unfold into an unbounded one.
    request.setRawHeader("Accept-Encoding", "identity");
    const QList<QSslCertificate> extra = extraCertificates();
    if (!extra.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extra);
        request.setSslConfiguration(tls);
    }
    return request;
}

std::optional<NetworkError> HubRequest::get(const QNetworkRequest& request, const CancelSignal* cancel,
                                            const ResponseHandler& onResponse, const DataHandler& onData)
{
    QNetworkAccessManager network;
    QEventLoop loop;
    QNetworkReply* reply = network.get(request);
    // Qt reads ahead of the handlers only this far: a body the handlers stop costs no more memory
    // than this, however fast it arrives.
    reply->setReadBufferSize(readAheadBytes);
    bool responded = false;
    bool stopped = false;
    std::optional<NetworkError> refused;

    auto stop = [&] {
        stopped = true;
        reply->abort();
    };
    auto respond = [&] {
        if (!responded) {
            responded = true;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (onResponse(status, *reply) == Action::stop) {
                // An error page can be as long as any other body: it ends here too. Qt has
                // already failed such a reply for its status, and aborting it would report a
                // second error: the loop ends instead, and deleting the reply below ends its
                // transfer.
                if (status >= 400) {
                    stopped = true;
                    loop.quit();
                } else {
                    stop();
                }
            }
        }
        return !stopped;
    };
    auto drain = [&] {
        if (stopped || !respond())
            return;
        while (!stopped && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->readAll();
            if (!piece.isEmpty() && onData(piece) == Action::stop)
                stop();
        }
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        if (target.scheme() == QLatin1String("https")) {
            emit reply->redirectAllowed();
            return;
        }
        refused = NetworkError{NetworkError::Code::other,
                               QStringLiteral("the server redirected to an address that is not https")};
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    int subscription = -1;
    if (cancel)
        subscription = cancel->subscribe([reply] {
            QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
        });
    if (!reply->isFinished())
        loop.exec();
    if (cancel)
        cancel->unsubscribe(subscription);

    const QNetworkReply::NetworkError error = reply->error();
    if (!refused && !stopped && (error == QNetworkReply::NoError || (isStatusError(error) && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())))
        drain();
    std::optional<NetworkError> result;
    if (refused)
        result = refused;
    else if (cancel && cancel->isCancelled())
        result = NetworkError{NetworkError::Code::cancelled, QStringLiteral("cancelled")};
    else if (stopped || error == QNetworkReply::NoError || (responded && isStatusError(error)))
        result = std::nullopt;
    else if (error == QNetworkReply::OperationCanceledError)
        // Nobody cancelled: the idle time-out aborted the transfer.
        result = NetworkError{NetworkError::Code::timedOut, reply->errorString()};
    else
        result = NetworkError{codeFor(error), reply->errorString()};
    delete reply;
    return result;
}

std::optional<qint64> HubRequest::announcedLength(const QNetworkReply& reply)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return std::nullopt;
    return length.toLongLong();
}

std::optional<NetworkError> HubRequest::getLimited(const QNetworkRequest& request, const CancelSignal* cancel,
                                                   qint64 maxBytes, Limited& outcome, const DataHandler& onData)
{
    outcome = Limited{};
    qint64 received = 0;
    return get(
        request, cancel,
        [&](int status, const QNetworkReply& reply) {
            outcome.status = status;
            if (status != 0 && (status < 200 || status > 299))
                return Action::stop;
            if (const std::optional<qint64> length = announcedLength(reply); length && *length > maxBytes) {
                outcome.tooLarge = true;
                return Action::stop;
            }
            return Action::proceed;
        },
        [&](const QByteArray& piece) {
            if (piece.size() > maxBytes - received) {
                outcome.tooLarge = true;
                return Action::stop;
            }
            received += piece.size();
            return onData(piece);
        });
}

std::optional<NetworkError> HubRequest::readBody(const QNetworkRequest& request, const CancelSignal* cancel,
                                                 qint64 maxBytes, Body& body)
{
    body = Body{};
    const std::optional<NetworkError> error = getLimited(request, cancel, maxBytes, body, [&](const QByteArray& piece) {
        body.bytes += piece;
        return Action::proceed;
    });
    if (body.tooLarge)
        body.bytes.clear();
    return error;
}

} // namespace moxly
