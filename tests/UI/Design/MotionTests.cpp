#include "UI/Design/Motion.h"
#include "UI/Design/Spring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(Spring, ValuesMatchANumericSolution)
{
    // Progress of a move from rest, against a Runge–Kutta solution of x'' = −ω₀²x − 2ζω₀x'.
    struct Row {
        double response, damping, t, expected;
    };
    const Row rows[] = {
        {0.25, 0.45, 0.05, 0.495691}, {0.25, 0.45, 0.10, 1.074224}, {0.25, 0.45, 0.15, 1.199323},
        {0.25, 0.45, 0.30, 0.962369}, {0.30, 0.60, 0.10, 0.817462}, {0.30, 0.60, 0.22, 1.078366},
        {0.20, 1.00, 0.05, 0.465584}, {0.20, 1.00, 0.10, 0.821026}, {0.50, 1.50, 0.20, 0.551932},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.response << " " << r.damping << " " << r.t);
        EXPECT_NEAR((Spring{r.response, r.damping}.value(r.t)), r.expected, 1e-5);
    }
    EXPECT_DOUBLE_EQ((Spring{0.25, 0.45}.omega()), 2 * M_PI / 0.25);
    EXPECT_EQ((Spring{0.25, 0.45}.value(0)), 0);
    // Settles: an underdamped spring takes longer than a critically damped one of the same response.
    const double under = Spring{0.3, 0.45}.settlingTime(), critical = Spring{0.3, 1.0}.settlingTime();
    EXPECT_GT(under, critical);
    EXPECT_LT(std::abs((Spring{0.3, 0.45}.value(under + 0.05)) - 1), 2e-3);
    EXPECT_LT(critical, 1.0);
}

TEST(Spring, RetargetingKeepsPositionAndVelocity)
{
    const Spring s{0.25, 0.45};
    const auto mid = s.evolve(-1, 0, 0.08);
    // Continuing from the state reached is the same motion.
    const auto direct = s.evolve(-1, 0, 0.13);
    const auto resumed = s.evolve(mid.position, mid.velocity, 0.05);
    EXPECT_NEAR(direct.position, resumed.position, 1e-9);
    EXPECT_NEAR(direct.velocity, resumed.velocity, 1e-9);
}

TEST(Ease, Curves)
{
    for (Ease e : {Ease::linear, Ease::in, Ease::out, Ease::inOut}) {
        EXPECT_NEAR(ease(e, 0), 0, 1e-9);
        EXPECT_NEAR(ease(e, 1), 1, 1e-9);
        EXPECT_NEAR(ease(e, 2), 1, 1e-9);
    }
    EXPECT_NEAR(ease(Ease::inOut, 0.5), 0.5, 1e-6);
    EXPECT_NEAR(ease(Ease::inOut, 0.25) + ease(Ease::inOut, 0.75), 1, 1e-6);
    EXPECT_LT(ease(Ease::in, 0.3), 0.3);
    EXPECT_GT(ease(Ease::out, 0.3), 0.3);
}

TEST(Animator, CurvesAndLoops)
{
    Motion::setInstant(false);
    double applied = -1;
    QObject owner;
    Animator a(&owner, 0, [&](double v) { applied = v; });
    a.animateTo(10, Curve::timed(1.0, Ease::linear));
    EXPECT_TRUE(a.isRunning());
    EXPECT_NEAR(a.valueAt(0.25), 2.5, 1e-9);
    a.animateTo(4, Curve::timed(1.3, Ease::inOut).repeatingReverse());
    // From where it stood (0 here, nothing ran yet) to 4 and back, forever.
    EXPECT_NEAR(a.valueAt(1.3), 4, 1e-9);
    EXPECT_NEAR(a.valueAt(2.6), 0, 1e-9);
    EXPECT_NEAR(a.valueAt(3.9), 4, 1e-9);
    EXPECT_NEAR(a.valueAt(0.65), 2, 1e-6);
    a.stop();
    EXPECT_FALSE(a.isRunning());
    a.jumpTo(3);
    EXPECT_EQ(applied, 3);
}

TEST(Animator, InstantModeJumpsToTheEndAndFreezesLoops)
{
    Motion::setInstant(true);
    double applied = -1;
    QObject owner;
    Animator a(&owner, 0, [&](double v) { applied = v; });
    a.animateTo(1, Curve::springy(0.25, 0.45));
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(a.isRunning());
    a.animateTo(0, Curve::timed(1.3, Ease::inOut).repeatingReverse());
    EXPECT_EQ(a.value(), 1); // frozen where the loop starts
    EXPECT_FALSE(a.isRunning());
    Motion::setInstant(false);
}

TEST(Animator, ASpringRunsToItsTargetOnQtsClock)
{
    Motion::setInstant(false);
    QObject owner;
    double applied = 0;
    Animator a(&owner, 0, [&](double v) { applied = v; });
    a.animateTo(1, Curve::springy(0.1, 1.0));
    QElapsedTimer t;
    t.start();
    while (a.isRunning() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(a.isRunning());
    EXPECT_EQ(applied, 1);
}

TEST(Motion, TransitionsDoNothingWhenInstantOrHidden)
{
    QWidget w;
    Motion::setInstant(true);
    w.resize(100, 100);
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    Motion::slideFade(&w, {-24, 0});
    EXPECT_EQ(w.graphicsEffect(), nullptr);
    Motion::setInstant(false);
    w.hide();
    Motion::crossFade(&w);
    EXPECT_EQ(w.graphicsEffect(), nullptr);
    w.show();
    Motion::crossFade(&w, 0.05);
    EXPECT_NE(w.graphicsEffect(), nullptr);
    QElapsedTimer t;
    t.start();
    while (w.graphicsEffect() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w.graphicsEffect(), nullptr); // removed once done
}

} // namespace
} // namespace moxly
