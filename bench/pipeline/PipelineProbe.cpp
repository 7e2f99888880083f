#include "PipelineProbe.h"

namespace moxly::bench {

namespace {

// Set on a pool thread while it runs a job: when the job was handed to the pool, and the engine
// call it made (whose answer it then posts to the main thread).
thread_local double submittedAt = 0;
thread_local int lastCall = -1;

class TimedGhost final : public GhostOverlay {
public:
    TimedGhost(GhostOverlay& inner, Probe& probe) : inner_(inner), probe_(probe) {}
    bool isVisible() const override { return inner_.isVisible(); }
    void show(const QString& text, const TextContext& ctx, bool fadeIn) override
    {
        probe_.mark({Mark::showStart, 0, ctx.caretLocation, 0, !text.isEmpty(), fadeIn});
        inner_.show(text, ctx, fadeIn);
        probe_.mark({Mark::showEnd, 0, ctx.caretLocation, 0, inner_.isVisible(), fadeIn});
    }
    void hide() override
    {
        probe_.mark({Mark::hide});
        inner_.hide();
    }
    void consumeOptimistically(const QString& typed, const QString& remaining) override
    {
        inner_.consumeOptimistically(typed, remaining);
        probe_.mark({Mark::consume, 0, -1, 0, inner_.isVisible()});
    }

private:
    GhostOverlay& inner_;
    Probe& probe_;
};

} // namespace

// The controller's main scheduler: marks its delayed tasks and the answers posted from the pool.
class TimedScheduler final : public Scheduler {
public:
    TimedScheduler(Scheduler& inner, Probe& probe, int64_t debounceMs)
        : inner_(inner), probe_(probe), debounceMs_(debounceMs)
    {
    }
    int64_t now() const override { return inner_.now(); }
    QDateTime currentDateTime() const override { return inner_.currentDateTime(); }
    void post(Task fn) override
    {
        if (std::this_thread::get_id() == probe_.mainThread_) {
            inner_.post(std::move(fn));
            return;
        }
        const int call = lastCall;
        inner_.post([this, call, fn = std::move(fn)] {
            probe_.answering(call, true);
            fn();
            probe_.answering(call, false);
        });
    }
    TaskHandle postAfter(int64_t delayMs, Task fn) override
    {
        if (delayMs == debounceMs_)
            probe_.mark({Mark::debounceScheduled, 0, -1, double(delayMs)});
        return inner_.postAfter(delayMs, [this, delayMs, fn = std::move(fn)] {
            probe_.mark({Mark::timerStart, 0, -1, double(delayMs)});
            fn();
            probe_.mark({Mark::timerEnd, 0, -1, double(delayMs)});
        });
    }

private:
    Scheduler& inner_;
    Probe& probe_;
    int64_t debounceMs_;
};

Probe::Probe() = default;

void Probe::mark(Event e)
{
    e.at = now();
    e.inAnswer = inAnswer;
    events.push_back(e);
}

int Probe::record(EngineCall call)
{
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
    return int(calls_.size()) - 1;
}

std::vector<EngineCall> Probe::calls() const
{
    std::lock_guard guard(lock_);
    return calls_;
}

void Probe::answering(int call, bool start)
{
    inAnswer = start;
    if (start && call >= 0) {
        std::lock_guard guard(lock_);
        calls_[size_t(call)].staleAtAnswer = calls_[size_t(call)].cancel.isCancelled();
    }
    mark({start ? Mark::answerStart : Mark::answerEnd, 0, -1, double(call)});
    inAnswer = start;
}

void Probe::observe(CompletionController::Environment& env, int64_t debounceMs)
{
    scheduler_ = std::make_unique<TimedScheduler>(*env.main, *this, debounceMs);
    env.main = scheduler_.get();
    ghost_ = std::make_unique<TimedGhost>(*env.ghost, *this);
    env.ghost = ghost_.get();
    env.pool = [this, pool = env.pool](std::function<void()> job) {
        const double at = now();
        pool([at, job = std::move(job)] {
            submittedAt = at;
            lastCall = -1;
            job();
        });
    };
    env.engine.complete = [this, complete = env.engine.complete](const CompletionRequest& request,
                                                                 const CancelToken& cancel) {
        EngineCall call;
        call.caret = request.textBefore.size();
        call.submitted = submittedAt;
        call.cancel = cancel;
        call.start = now();
        std::optional<QString> answer;
        {
            LocalRunTimings::Recording recording(call.timings);
            answer = complete(request, cancel);
        }
        call.end = now();
        call.answered = answer.has_value();
        call.cancelledAtEnd = cancel.isCancelled();
        lastCall = record(std::move(call));
        return answer;
    };
}

QString TimedTextView::text() const
{
    probe_.mark({Mark::snapStart});
    QString t = inner_->text();
    caret_ = t.size();
    probe_.events.back().caret = caret_;
    return t;
}

std::optional<QRectF> TimedTextView::visibleFrame() const
{
    std::optional<QRectF> frame = inner_->visibleFrame();
    probe_.mark({Mark::snapEnd, 0, caret_});
    return frame;
}

} // namespace moxly::bench
