#include "UI/Overlays/Fade.h"

#include <algorithm>
#include <cmath>

namespace moxly {

Fade::Fade(Scheduler& scheduler, std::function<void(double)> apply, double initial)
    : scheduler_(scheduler), apply_(std::move(apply)), value_(initial), target_(initial)
{
}

Fade::~Fade() { tick_.cancel(); }

void Fade::apply(double v)
{
    value_ = v;
    if (apply_)
        apply_(v);
}

void Fade::set(double value)
{
    tick_.cancel();
    done_ = nullptr;
    target_ = value;
    apply(value);
}

void Fade::animateTo(double target, double seconds, Ease easing, std::function<void()> done)
{
    tick_.cancel();
    done_ = std::move(done);
    target_ = target;
    durationMs_ = std::max<int64_t>(0, std::llround(seconds * 1000));
    if (Motion::isInstant() || durationMs_ == 0) {
        apply(target);
        if (auto finished = std::exchange(done_, nullptr))
            finished();
        return;
    }
    from_ = value_;
    easing_ = easing;
    startMs_ = scheduler_.now();
    tick_ = scheduler_.postAfter(std::min(frameMs, durationMs_), [this] { step(); });
}

void Fade::step()
{
    const int64_t elapsed = scheduler_.now() - startMs_;
    if (elapsed >= durationMs_) {
        apply(target_);
        if (auto finished = std::exchange(done_, nullptr))
            finished();
        return;
    }
    apply(from_ + (target_ - from_) * ease(easing_, double(elapsed) / double(durationMs_)));
    tick_ = scheduler_.postAfter(std::min(frameMs, durationMs_ - elapsed), [this] { step(); });
}

} // namespace moxly
