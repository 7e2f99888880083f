#include "Platform/Linux/FocusChangeFilter.h"

namespace moxly {

FocusChangeFilter::Verdict FocusChangeFilter::focusGained(const QString& element, const QString& application, int64_t now)
{
    const bool back = element == focus_ && (lostAt_ < 0 || now - lostAt_ <= returnMs);
    if (phase_ != Phase::steady) {
        if (element == focus_) {
            // Back where it was: the flicker is over and nothing changed.
            held_.reset();
            phase_ = Phase::steady;
            lostAt_ = -1;
            return Verdict::ignore;
        }
        if (application == focusApplication_) {
            held_ = element;
            return Verdict::hold;
        }
        held_.reset();
        phase_ = Phase::steady;
    } else if (back) {
        lostAt_ = -1;
        return Verdict::ignore;
    }
    focus_ = element;
    focusApplication_ = application;
    lostAt_ = -1;
    return Verdict::announce;
}

void FocusChangeFilter::focusLost(const QString& element, int64_t now)
{
    if (element == focus_ && lostAt_ < 0)
        lostAt_ = now;
}

void FocusChangeFilter::windowDeactivated(const QString& window, int64_t now)
{
    // A window active before anything was heard of it (the filter started after it came in front).
    if (window_.isEmpty() && phase_ == Phase::steady)
        window_ = window;
    if (window != window_ || phase_ != Phase::steady)
        return;
    phase_ = Phase::away;
    phaseEnds_ = now + returnMs;
}

FocusChangeFilter::Verdict FocusChangeFilter::windowActivated(const QString& window, int64_t now)
{
    if (window == window_) {
        if (phase_ == Phase::away && now <= phaseEnds_) {
            phase_ = Phase::returning;
            phaseEnds_ = now + settleMs;
        }
        return Verdict::ignore;
    }
    // Another window ends the flicker at once: what it held is due now (expire()), before the
    // window is announced, so that the focus is not left on the window that was left.
    window_ = window;
    if (held_) {
        phase_ = Phase::returning;
        phaseEnds_ = now;
    } else {
        phase_ = Phase::steady;
    }
    return Verdict::announce;
}

std::optional<int64_t> FocusChangeFilter::deadline() const
{
    if (phase_ == Phase::steady)
        return std::nullopt;
    return phaseEnds_;
}

std::optional<QString> FocusChangeFilter::expire(int64_t now)
{
    if (phase_ == Phase::steady || now < phaseEnds_)
        return std::nullopt;
    // A window that stayed away was left: its coming back is news.
    if (phase_ == Phase::away)
        window_.clear();
    return endFlicker();
}

std::optional<QString> FocusChangeFilter::endFlicker()
{
    phase_ = Phase::steady;
    std::optional<QString> held;
    held.swap(held_);
    if (held) {
        focus_ = *held;
        lostAt_ = -1;
    }
    return held;
}

} // namespace moxly
