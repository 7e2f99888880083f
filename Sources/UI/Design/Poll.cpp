#include "UI/Design/Poll.h"

#include <QEvent>
#include <QWidget>

namespace moxly {

Poll::Poll(QWidget* widget, Scheduler& scheduler, int64_t intervalMs, std::function<void()> tick, bool fireOnShow)
    : QObject(widget), widget_(widget), scheduler_(scheduler), interval_(std::max<int64_t>(1, intervalMs)),
      tick_(std::move(tick)), fireOnShow_(fireOnShow)
{
    widget->installEventFilter(this);
    if (widget->isVisible())
        start();
}

Poll::~Poll() { stop(); }

bool Poll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_) {
        if (event->type() == QEvent::Show)
            start();
        else if (event->type() == QEvent::Hide)
            stop();
    }
    return false;
}

void Poll::start()
{
    if (pending_.isPending())
        return;
    schedule(fireOnShow_ ? 0 : interval_);
}

void Poll::stop() { pending_.cancel(); }

void Poll::schedule(int64_t delayMs)
{
    QPointer<Poll> self(this);
    pending_ = scheduler_.postAfter(delayMs, [self] {
        if (!self || !self->widget_ || !self->widget_->isVisible())
            return;
        // The next tick is booked first so the work may hide the widget (which cancels it).
        self->schedule(self->interval_);
        self->tick_();
    });
}

TaskHandle deferFor(QObject* owner, Scheduler& scheduler, int64_t delayMs, std::function<void()> fn)
{
    QPointer<QObject> guard(owner);
    return scheduler.postAfter(delayMs, [guard, fn = std::move(fn)] {
        if (guard)
            fn();
    });
}

} // namespace moxly
