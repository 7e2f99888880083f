#include "App/SingleInstance.h"

#include "Core/Settings/Log.h"
#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace moxly {

const QByteArray SingleInstance::answer = QByteArrayLiteral("ok");

namespace {
constexpr qsizetype headerBytes = 4;
// How long the instance waits for a connection to deliver its whole message.
constexpr int readTimeoutMs = 5000;
} // namespace

QString SingleInstance::defaultPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString dir = !runtime.isEmpty() && QDir::isAbsolutePath(runtime)
        ? QDir(runtime).filePath(QStringLiteral("Moxly"))
        : AppPaths::cache();
    AtomicFile::ensureDirectory(dir, AtomicFile::Private);
    return QDir(dir).filePath(QStringLiteral("moxly.sock"));
}

SingleInstance::SingleInstance(QString path, int timeoutMs, QObject* parent)
    : QObject(parent), path_(std::move(path)), timeoutMs_(timeoutMs)
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();   // removes the socket file
}

QByteArray SingleInstance::encode(const QStringList& arguments)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray message(headerBytes, '\0');
    qToBigEndian<quint32>(quint32(body.size()), message.data());
    return message + body;
}

SingleInstance::Decoded SingleInstance::decode(QByteArray& buffer, QStringList* arguments)
{
    if (buffer.size() < headerBytes)
        return Decoded::incomplete;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > quint32(maxMessageBytes))
        return Decoded::bad;
    if (buffer.size() < headerBytes + qsizetype(length))
        return Decoded::incomplete;
    const QByteArray body = buffer.mid(headerBytes, length);
    buffer.remove(0, headerBytes + length);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return Decoded::bad;
    QStringList list;
    for (const QJsonValue& value : doc.array()) {
        if (!value.isString())
            return Decoded::bad;
        list.append(value.toString());
    }
    if (arguments)
        *arguments = list;
    return Decoded::message;
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& arguments, QString* error)
{
    const QByteArray message = encode(arguments);
    if (message.size() - headerBytes > maxMessageBytes) {
        if (error)
            *error = QStringLiteral("the arguments are longer than %1 bytes").arg(maxMessageBytes);
        return Outcome::failed;
    }
    // Two tries: a start that loses the race for a free socket hands over to the winner.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (send(message, error)) {
        case Sent::answered:
            return Outcome::handedOver;
        case Sent::noAnswer:
            return Outcome::failed;
        case Sent::stale:
            QLocalServer::removeServer(path_);
            break;
        case Sent::noServer:
            break;
        }
        bool inUse = false;
        if (listen(error, &inUse))
            return Outcome::instance;
        if (!inUse)
            return Outcome::failed;
    }
    if (error && error->isEmpty())
        *error = QStringLiteral("another instance holds %1 but does not answer").arg(path_);
    return Outcome::failed;
}

SingleInstance::Sent SingleInstance::send(const QByteArray& message, QString* error)
{
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs_)) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
            return Sent::noServer;
        case QLocalSocket::ConnectionRefusedError:
            return Sent::stale;
        default:
            if (error)
                *error = QStringLiteral("cannot reach the running instance at %1: %2").arg(path_, socket.errorString());
            return Sent::noAnswer;
        }
    }
    socket.write(message);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (reply.size() < answer.size()) {
        const qint64 left = timeoutMs_ - clock.elapsed();
        if (left <= 0 || (!socket.bytesAvailable() && !socket.waitForReadyRead(int(left))))
            break;
        reply += socket.read(answer.size() - reply.size());
    }
    if (reply == answer)
        return Sent::answered;
    if (error)
        *error = QStringLiteral("the running instance at %1 did not answer within %2 ms").arg(path_).arg(timeoutMs_);
    return Sent::noAnswer;
}

bool SingleInstance::listen(QString* error, bool* inUse)
{
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path_)) {
        *inUse = server->serverError() == QAbstractSocket::AddressInUseError;
        if (error)
            *error = QStringLiteral("cannot listen on %1: %2").arg(path_, server->errorString());
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A connection that never delivers a whole message is dropped.
        QTimer::singleShot(readTimeoutMs, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    QStringList arguments;
    switch (decode(buffer, &arguments)) {
    case Decoded::incomplete:
        socket->setProperty("buffer", buffer);
        return;
    case Decoded::bad:
        Log::d("instance: ignored a malformed message");
        socket->disconnect(this);
        socket->abort();
        return;
    case Decoded::message:
        break;
    }
    socket->disconnect(this);
    socket->write(answer);
    socket->flush();
    socket->disconnectFromServer();
    if (onMessage)
        onMessage(arguments);
}

} // namespace moxly
