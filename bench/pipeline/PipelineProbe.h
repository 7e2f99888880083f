#pragma once
// What the pipeline benchmark observes, and the wrappers that observe it through the pipeline's own
// seams: the controller's main scheduler (refresh and debounce timers, answers coming back from the
// pool), its pool and engine function, the ghost overlay, and the practice editor as the practice
// source reads it. Every mark is a time in milliseconds since the probe was made.
#include "Core/Completion/CompletionController.h"
#include "Core/Completion/Overlays.h"
#include "Core/Field/LocalTextView.h"
#include "Core/Local/LocalRunTimings.h"
#include "Support/Scheduler.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace moxly::bench {

enum class Mark {
    snapStart, snapEnd,         // the practice source reads the editor (caret = text length)
    timerStart, timerEnd,       // a delayed task of the controller runs (value = its delay)
    debounceScheduled,          // a generation is scheduled (a delayed task of the debounce delay)
    answerStart, answerEnd,     // an engine answer runs on the main thread (value = engine call)
    showStart, showEnd,         // the ghost overlay's show (caret = snapshot caret; text = non-empty)
    hide,
    consume,                    // type-through moved the ghost on the key press (text = rest non-empty)
    paintStart, paintEnd,       // the ghost panel paints
};

struct Event {
    Mark mark;
    double at = 0;
    qint64 caret = -1;
    double value = 0;
    bool text = false;
    bool fadeIn = false;
    bool inAnswer = false;      // inside an answer's run on the main thread
};

struct EngineCall {
    qint64 caret = 0;           // length of the text before the caret
    double submitted = 0, start = 0, end = 0;
    bool answered = false;      // the engine gave a text
    bool cancelledAtEnd = false;
    bool staleAtAnswer = false; // the controller had moved on when the answer reached it
    CancelToken cancel;
    LocalRunTimings timings;
};

struct Key {
    double at = 0;
    double handledMs = 0;       // the key press's delivery: the tap's rules and the editor's insert
};

class Probe {
public:
    using Clock = std::chrono::steady_clock;
    Probe();

    double now() const { return std::chrono::duration<double, std::milli>(Clock::now() - origin_).count(); }
    void mark(Event e);
    // The key being delivered (-1 between keys).
    int currentKey = -1;
    bool inAnswer = false;

    std::vector<Key> keys;
    std::vector<Event> events;
    std::vector<EngineCall> calls() const;

    // Wraps the controller's collaborators: the scheduler, the pool, the engine and the ghost.
    void observe(CompletionController::Environment& env, int64_t debounceMs);

private:
    friend class TimedScheduler;
    int record(EngineCall call);
    void answering(int call, bool start);

    Clock::time_point origin_ = Clock::now();
    std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::mutex lock_;
    std::vector<EngineCall> calls_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<GhostOverlay> ghost_;
};

// The practice editor as its source reads it, marking the start and the end of each snapshot.
class TimedTextView final : public LocalTextView {
public:
    TimedTextView(std::shared_ptr<LocalTextView> inner, Probe& probe) : inner_(std::move(inner)), probe_(probe) {}
    bool hasKeyboardFocus() const override { return inner_->hasKeyboardFocus(); }
    QString text() const override;
    qint64 selectionStart() const override { return inner_->selectionStart(); }
    qint64 selectionLength() const override { return inner_->selectionLength(); }
    std::optional<QRectF> caretRect(qint64 location) const override { return inner_->caretRect(location); }
    std::optional<double> lineStartX() const override { return inner_->lineStartX(); }
    std::optional<QRectF> visibleFrame() const override;
    std::optional<QFont> font() const override { return inner_->font(); }
    std::optional<QColor> textColor() const override { return inner_->textColor(); }
    void replaceText(qint64 start, qint64 end, const QString& text) override { inner_->replaceText(start, end, text); }

private:
    std::shared_ptr<LocalTextView> inner_;
    Probe& probe_;
    mutable qint64 caret_ = -1;
};

} // namespace moxly::bench
