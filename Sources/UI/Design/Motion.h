#pragma once
// Animation: ease curves, springs, back-and-forth loops, and picture transitions of a widget.
//
//     auto* hop = new Animator(this, 0, [this](double v) { hop_ = v; update(); });
//     hop->animateTo(1, Curve::spring(0.25, 0.45));           // keeps its velocity when retargeted
//     sway->animateTo(1, Curve::timed(1.3, Ease::inOut).repeatingReverse());
//
//     Motion::slideFade(page, {-24, 0});   // call before changing what page shows
//
// Motion::setInstant(true) (tests, screenshots): every animation jumps to its end at once, loops
// stay frozen at their start, transitions do nothing. Main thread only.
#include "UI/Design/Spring.h"

#include <QObject>
#include <QPointF>
#include <functional>

class QWidget;

namespace moxly {

enum class Ease { linear, in, out, inOut };

// The eased progress of t in 0…1 (cubic Béziers: in (0.42, 0, 1, 1), out (0, 0, 0.58, 1),
// in-out (0.42, 0, 0.58, 1)).
double ease(Ease kind, double t);

// How a value moves to a new target.
struct Curve {
    enum class Kind { spring, timed };
    Kind kind = Kind::timed;
    Spring spring;
    double seconds = 0.25;
    Ease easing = Ease::inOut;
    bool repeatReverse = false;

    static Curve springy(double response, double dampingFraction)
    {
        Curve c;
        c.kind = Kind::spring;
        c.spring = {response, dampingFraction};
        return c;
    }
    static Curve timed(double seconds, Ease easing)
    {
        Curve c;
        c.seconds = seconds;
        c.easing = easing;
        return c;
    }
    // Forever from the start value to the target and back (timed curves).
    Curve repeatingReverse() const
    {
        Curve c = *this;
        c.repeatReverse = true;
        return c;
    }
};

// Drives one number towards targets and hands every new value to apply (also on jumps).
class Animator : public QObject {
    Q_OBJECT
public:
    Animator(QObject* parent, double initial, std::function<void(double)> apply);
    ~Animator() override;

    void animateTo(double target, const Curve& curve);
    // Sets the value at once and stops any animation.
    void jumpTo(double value);
    // Stops where it is.
    void stop();

    double value() const { return value_; }
    double target() const { return target_; }
    bool isRunning() const;

    // The value the animation gives after `seconds` (for the tick and for tests).
    double valueAt(double seconds) const;

private:
    class Ticker;
    void tick(double seconds);
    void set(double v);

    std::function<void(double)> apply_;
    Ticker* ticker_ = nullptr;
    Curve curve_;
    double value_ = 0;
    double velocity_ = 0;
    double from_ = 0;
    double fromVelocity_ = 0;
    double target_ = 0;
    double elapsed_ = 0;
};

class Motion {
public:
    static void setInstant(bool instant);
    static bool isInstant();

    // Covers the widget with a picture of its present look that fades out over `seconds`, while
    // the new look fades in. Call just before changing what the widget shows. The widget must not
    // have a graphics effect of its own (it would be replaced).
    static void crossFade(QWidget* widget, double seconds = 0.2);
    // As crossFade, and the old picture moves by `distance` while the new look arrives from the
    // opposite side.
    static void slideFade(QWidget* widget, QPointF distance, double seconds = 0.3);
    // The same on any curve (a spring overshoots in place; the fades stay within 0…1). `done` runs
    // once when the transition ends, is cut short by the next one or its widget goes away, or at
    // once when there is nothing to animate.
    static void slideFade(QWidget* widget, QPointF distance, const Curve& curve, std::function<void()> done = {});
};

} // namespace moxly
