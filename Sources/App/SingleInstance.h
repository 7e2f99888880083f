#pragma once
// One running instance per user. The first start listens on a local socket; a later start hands
// its arguments to it and ends. A message is a 4-byte big-endian length followed by a JSON array
// of strings (at most 64 KiB); the instance answers "ok" once it has taken a message. A socket
// file without a listener is left over from an instance that died: the next start takes it over.
//
// Threads: main thread; claim() blocks for at most answerTimeoutMs while a running instance
// answers, before the application does anything else.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace moxly {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        instance,    // this process is the instance and listens
        handedOver,  // the running instance took the arguments: end with 0
        failed,      // nothing took them: end with 1 (the reason is in claim's error)
    };
    enum class Decoded { incomplete, message, bad };

    static constexpr qsizetype maxMessageBytes = 64 * 1024;
    static constexpr int answerTimeoutMs = 5000;
    static const QByteArray answer;   // "ok"

    // Moxly/moxly.sock in $XDG_RUNTIME_DIR (an absolute path), else moxly.sock in AppPaths::cache();
    // the folder is made 0700.
    static QString defaultPath();

    // `timeoutMs`: how long a later start waits for the running instance to answer.
    explicit SingleInstance(QString path = defaultPath(), int timeoutMs = answerTimeoutMs,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    const QString& path() const { return path_; }

    // Becomes the instance or hands `arguments` over to the running one.
    Outcome claim(const QStringList& arguments, QString* error = nullptr);

    // Called on the main thread with each message the instance takes, in the order they arrive.
    std::function<void(const QStringList& arguments)> onMessage;

    static QByteArray encode(const QStringList& arguments);
    // Takes one message off the front of `buffer` when it is complete.
    static Decoded decode(QByteArray& buffer, QStringList* arguments);

private:
    enum class Sent { answered, noServer, stale, noAnswer };
    Sent send(const QByteArray& message, QString* error);
    bool listen(QString* error, bool* inUse);
    void accept();
    void read(QLocalSocket* socket);

    QString path_;
    int timeoutMs_;
    QLocalServer* server_ = nullptr;
};

} // namespace moxly
