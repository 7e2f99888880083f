#include "KeyDelay.h"
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <iterator>

KeyDelay::KeyDelay(int minMs, int maxMs, QObject* parent) : QObject(parent), minMs_(minMs), maxMs_(std::max(minMs, maxMs))
{
    clock_.start();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { handOn(); });
    qApp->installEventFilter(this);
}

KeyDelay::~KeyDelay() { qApp->removeEventFilter(this); }

KeyDelay* KeyDelay::fromArguments(const QStringList& arguments, QObject* parent)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--key-delay"));
    if (at < 0 || at + 1 >= arguments.size())
        return nullptr;
    const QStringList span = arguments.at(at + 1).split(u'-');
    bool minOk = false, maxOk = false;
    const int minMs = span.value(0).toInt(&minOk);
    const int maxMs = span.size() > 1 ? span.value(1).toInt(&maxOk) : (maxOk = minOk, minMs);
    if (!minOk || !maxOk || minMs < 0)
        return nullptr;
    return new KeyDelay(minMs, maxMs, parent);
}

int KeyDelay::nextDelay()
{
    // Spread over the span in an order that jumps about, the same in every run.
    static const int steps[] = {0, 7, 3, 10, 5, 1, 8, 4, 9, 2, 6};
    const int step = steps[count_++ % int(std::size(steps))];
    return minMs_ + (maxMs_ - minMs_) * step / 10;
}

bool KeyDelay::eventFilter(QObject* watched, QEvent* event)
{
    if (handing_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->isWindow())
        return false;
    // Never before a key that came earlier.
    const qint64 due = std::max(clock_.elapsed() + nextDelay(), held_.empty() ? 0 : held_.back().dueMs);
    held_.push_back(Held{widget, std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event->clone())), due});
    if (!timer_.isActive())
        timer_.start(int(std::max<qint64>(0, held_.front().dueMs - clock_.elapsed())));
    return true;
}

void KeyDelay::handOn()
{
    while (!held_.empty() && held_.front().dueMs <= clock_.elapsed()) {
        Held key = std::move(held_.front());
        held_.pop_front();
        if (!key.receiver)
            continue;
        handing_ = true;
        QCoreApplication::sendEvent(key.receiver, key.event.get());
        handing_ = false;
    }
    if (!held_.empty())
        timer_.start(int(std::max<qint64>(0, held_.front().dueMs - clock_.elapsed())));
}
