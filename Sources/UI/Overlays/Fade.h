#pragma once
// A timed fade of one number (a panel's opacity) on a Scheduler, so tests step it on the virtual
// clock and assert the exact durations. Frames come every 16 ms and the last one lands exactly at
// the end. With Motion::setInstant (screenshots, widget tests) a fade jumps to its end at once.
// Main thread only (the scheduler's thread).
#include "Support/Scheduler.h"
#include "UI/Design/Motion.h"

#include <functional>

namespace moxly {

class Fade {
public:
    Fade(Scheduler& scheduler, std::function<void(double)> apply, double initial = 0);
    ~Fade();
    Fade(const Fade&) = delete;
    Fade& operator=(const Fade&) = delete;

    // Stops any fade (its completion is dropped) and applies the value.
    void set(double value);
    // Moves from the present value to target over `seconds`; `done` runs when it arrives, unless a
    // later set() or animateTo() took over first.
    void animateTo(double target, double seconds, Ease easing, std::function<void()> done = {});

    double value() const { return value_; }
    double target() const { return target_; }
    bool isRunning() const { return tick_.isPending(); }

    static constexpr int64_t frameMs = 16;

private:
    void step();
    void apply(double v);

    Scheduler& scheduler_;
    std::function<void(double)> apply_;
    std::function<void()> done_;
    TaskHandle tick_;
    double value_;
    double from_ = 0;
    double target_;
    int64_t startMs_ = 0;
    int64_t durationMs_ = 0;
    Ease easing_ = Ease::linear;
};

} // namespace moxly
