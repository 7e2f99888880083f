#pragma once
// An application that applies keys late: while installed on the application, every key press and
// release aimed at a widget is held back and handed on 100 to 300 ms (or the span given) after it
// arrived, in the order the keys came, as a busy editor does. Commands on standard input are not
// keys and are not held.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>

class QKeyEvent;

class KeyDelay final : public QObject {
public:
    KeyDelay(int minMs, int maxMs, QObject* parent);
    ~KeyDelay() override;

    // Installs a delay on the application when the arguments hold "--key-delay MIN-MAX" (ms);
    // null otherwise.
    static KeyDelay* fromArguments(const QStringList& arguments, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QWidget> receiver;
        std::unique_ptr<QKeyEvent> event;
        qint64 dueMs;
    };
    // The delay of the next key: a fixed pattern across the span.
    int nextDelay();
    void handOn();

    const int minMs_;
    const int maxMs_;
    int count_ = 0;
    bool handing_ = false;
    std::deque<Held> held_;
    QElapsedTimer clock_;
    QTimer timer_;
};
