#pragma once
// Polling for what publishes no change notice (permissions, engine status): repeating work on a
// Scheduler that lives only while its widget is shown. The first tick comes one interval after the
// widget appears (or at once with fireOnShow); hiding the widget stops the chain and showing it
// starts it again. The Poll is a child of the widget and dies with it.
//
//     new Poll(chip, *services.scheduler, 1500, [chip] { chip->refresh(); });
//
// Deferred one-off work holds its widget weakly: deferFor runs fn only if the owner still exists.
//
//     deferFor(this, scheduler, 220, [this] { settle(); });
#include "Support/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace moxly {

class Poll : public QObject {
    Q_OBJECT
public:
    Poll(QWidget* widget, Scheduler& scheduler, int64_t intervalMs, std::function<void()> tick,
         bool fireOnShow = false);
    ~Poll() override;

    bool isActive() const { return pending_.isPending(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void stop();
    void schedule(int64_t delayMs);

    QPointer<QWidget> widget_;
    Scheduler& scheduler_;
    int64_t interval_;
    std::function<void()> tick_;
    bool fireOnShow_;
    TaskHandle pending_;
};

// Runs fn on the scheduler after delayMs unless owner has been destroyed by then.
TaskHandle deferFor(QObject* owner, Scheduler& scheduler, int64_t delayMs, std::function<void()> fn);

} // namespace moxly
