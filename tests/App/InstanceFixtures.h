#pragma once
// Helpers for the tests of the single-instance socket.
#include <QByteArray>
#include <QLocalSocket>
#include <QString>
#include <QTest>
#include <QtEndian>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace moxly::test {

// A socket file with no listener behind it, as an instance that died leaves it.
inline bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    if (size_t(name.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A frame with the given declared length and body.
inline QByteArray frame(quint32 length, const QByteArray& body)
{
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(length, header.data());
    return header + body;
}

// Sends bytes to the instance at `path` and waits until it hangs up. What it answered, or
// "no connection" / "no hang-up" when it did not get that far.
inline QByteArray sendAndAwaitHangUp(const QString& path, const QByteArray& bytes)
{
    QLocalSocket raw;
    raw.connectToServer(path);
    if (!raw.waitForConnected(5000))
        return "no connection";
    raw.write(bytes);
    raw.flush();
    QByteArray answer;
    const bool hungUp = QTest::qWaitFor(
        [&] {
            answer += raw.readAll();
            return raw.state() == QLocalSocket::UnconnectedState;
        },
        30000);
    return hungUp ? answer + raw.readAll() : QByteArray("no hang-up");
}

} // namespace moxly::test
