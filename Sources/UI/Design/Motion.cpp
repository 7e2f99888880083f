#include "UI/Design/Motion.h"

#include <QAbstractAnimation>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cmath>

namespace moxly {

namespace {
std::atomic<bool> instantMode{false};

// y of a cubic Bézier timing curve (0,0) (x1,y1) (x2,y2) (1,1) at x = t.
double bezier(double x1, double y1, double x2, double y2, double t)
{
    auto coord = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (coord(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return coord(y1, y2, s);
}
} // namespace

double ease(Ease kind, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (kind) {
    case Ease::linear: return t;
    case Ease::in: return bezier(0.42, 0, 1, 1, t);
    case Ease::out: return bezier(0, 0, 0.58, 1, t);
    case Ease::inOut: return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

void Motion::setInstant(bool instant) { instantMode = instant; }
bool Motion::isInstant() { return instantMode; }

// Ticks with Qt's animation timer for as long as the animation runs.
class Animator::Ticker : public QAbstractAnimation {
public:
    explicit Ticker(Animator* owner) : QAbstractAnimation(owner), owner_(owner) {}
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override { owner_->tick(ms / 1000.0); }

private:
    Animator* owner_;
};

Animator::Animator(QObject* parent, double initial, std::function<void(double)> apply)
    : QObject(parent), apply_(std::move(apply)), value_(initial), from_(initial), target_(initial)
{
    ticker_ = new Ticker(this);
}

Animator::~Animator() { ticker_->stop(); }

bool Animator::isRunning() const { return ticker_->state() == QAbstractAnimation::Running; }

void Animator::set(double v)
{
    value_ = v;
    if (apply_)
        apply_(v);
}

void Animator::stop()
{
    ticker_->stop();
    velocity_ = 0;
}

void Animator::jumpTo(double v)
{
    stop();
    target_ = from_ = v;
    set(v);
}

void Animator::animateTo(double target, const Curve& curve)
{
    const bool springToSpring = isRunning() && curve_.kind == Curve::Kind::spring && curve.kind == Curve::Kind::spring;
    ticker_->stop();
    if (instantMode) {
        velocity_ = 0;
        if (curve.repeatReverse) {
            target_ = target; // loops stay frozen where they start
            return;
        }
        jumpTo(target);
        return;
    }
    curve_ = curve;
    from_ = value_;
    fromVelocity_ = springToSpring ? velocity_ : 0;
    target_ = target;
    elapsed_ = 0;
    if (target_ == value_ && fromVelocity_ == 0 && !curve.repeatReverse)
        return;
    ticker_->start();
}

double Animator::valueAt(double t) const
{
    if (curve_.kind == Curve::Kind::spring)
        return target_ + curve_.spring.evolve(from_ - target_, fromVelocity_, t).position;
    const double d = std::max(curve_.seconds, 1e-6);
    if (curve_.repeatReverse) {
        const double phase = t / d;
        const double cycle = std::floor(phase);
        double frac = phase - cycle;
        if (std::fmod(cycle, 2.0) != 0)
            frac = 1 - frac;
        return from_ + (target_ - from_) * ease(curve_.easing, frac);
    }
    return from_ + (target_ - from_) * ease(curve_.easing, t / d);
}

void Animator::tick(double t)
{
    elapsed_ = t;
    if (curve_.kind == Curve::Kind::spring) {
        const auto s = curve_.spring.evolve(from_ - target_, fromVelocity_, t);
        velocity_ = s.velocity;
        const double scale = std::max(1e-3, std::abs(from_ - target_) + std::abs(fromVelocity_) * 0.1);
        if (std::abs(s.position) < 1e-3 * scale && std::abs(s.velocity) < 1e-2 * scale) {
            ticker_->stop();
            velocity_ = 0;
            set(target_);
            return;
        }
        set(target_ + s.position);
        return;
    }
    if (!curve_.repeatReverse && t >= curve_.seconds) {
        ticker_->stop();
        set(target_);
        return;
    }
    set(valueAt(t));
}

// MARK: Transitions

namespace {

// Draws the old picture leaving and the widget's own painting arriving, then removes itself.
class TransitionEffect : public QGraphicsEffect {
public:
    TransitionEffect(QWidget* widget, QPixmap old, QPointF distance, const Curve& curve, std::function<void()> done)
        : QGraphicsEffect(widget), old_(std::move(old)), distance_(distance), done_(std::move(done))
    {
        widget->setGraphicsEffect(this);
        QPointer<QWidget> guard(widget);
        animator_ = new Animator(this, 0, [this, guard](double v) {
            progress_ = v;
            update();
            // A spring passes its target before it settles: the transition ends when it rests.
            if (v != 1 || !animator_ || animator_->isRunning())
                return;
            // Removed on the next turn: the effect owns the animator that is calling.
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, self = QPointer<QGraphicsEffect>(this)] {
                    if (guard && self && guard->graphicsEffect() == self)
                        guard->setGraphicsEffect(nullptr);
                },
                Qt::QueuedConnection);
        });
        animator_->animateTo(1, curve);
    }

    ~TransitionEffect() override
    {
        if (done_)
            done_();
    }

    QRectF boundingRectFor(const QRectF& r) const override
    {
        const qreal dx = std::abs(distance_.x()), dy = std::abs(distance_.y());
        return r.adjusted(-dx, -dy, dx, dy);
    }

protected:
    void draw(QPainter* p) override
    {
        const double t = progress_;
        const double fade = std::clamp(t, 0.0, 1.0);
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        p->save();
        p->setOpacity(1 - fade);
        p->drawPixmap(source.topLeft() + distance_ * t, old_);
        p->restore();
        // The widget's present look as a picture (drawSource would ignore the painter's
        // translation and opacity), arriving from the opposite side.
        QPoint offset;
        const QPixmap now = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (now.isNull())
            return;
        p->save();
        p->setWorldTransform(QTransform());
        p->setOpacity(fade);
        p->drawPixmap(QPointF(offset) - distance_ * (1 - t) * now.devicePixelRatio(), now);
        p->restore();
    }

private:
    QPixmap old_;
    QPointF distance_;
    std::function<void()> done_;
    double progress_ = 0;
    Animator* animator_ = nullptr;
};

} // namespace

void Motion::crossFade(QWidget* widget, double seconds) { slideFade(widget, {0, 0}, seconds); }

void Motion::slideFade(QWidget* widget, QPointF distance, double seconds)
{
    slideFade(widget, distance, Curve::timed(seconds, Ease::inOut));
}

void Motion::slideFade(QWidget* widget, QPointF distance, const Curve& curve, std::function<void()> done)
{
    if (widget && dynamic_cast<TransitionEffect*>(widget->graphicsEffect()))
        widget->setGraphicsEffect(nullptr); // a transition under way ends where it stands
    if (!widget || instantMode || !widget->isVisible() || widget->size().isEmpty()) {
        if (done)
            done();
        return;
    }
    // Only what the widget and its children draw: no window background of its own, so that a
    // transparent widget's picture stays transparent over what lies behind it.
    const qreal dpr = widget->devicePixelRatioF();
    QPixmap old(widget->size() * dpr);
    old.setDevicePixelRatio(dpr);
    old.fill(Qt::transparent);
    widget->render(&old, QPoint(), QRegion(), QWidget::DrawChildren);
    new TransitionEffect(widget, std::move(old), distance, curve, std::move(done));
}

} // namespace moxly
