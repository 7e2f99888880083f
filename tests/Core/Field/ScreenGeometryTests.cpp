// Screen geometry and the caret sanity test.
#include "Core/Field/ScreenGeometry.h"
#include "Platform/Sim/SimDesktop.h"
#include <gtest/gtest.h>
#include <limits>

using namespace moxly;

namespace {
QString show(const std::optional<QRectF>& r)
{
    return r ? AXValue(*r).describe() : QStringLiteral("none");
}
const ScreenInfo kLaptop{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)};
const ScreenInfo kRight{QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1050)};
} // namespace

TEST(ScreenGeometry, ToCocoaFlipsAroundThePrimaryScreen)
{
    struct Case {
        const char* name;
        QList<ScreenInfo> screens;
        QRectF rect;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"one screen", {kLaptop}, QRectF(100, 50, 1, 20), "rect(100, 830, 1, 20)"},
        {"the primary decides, not the taller second screen", {kLaptop, kRight}, QRectF(1500, 0, 10, 10),
         "rect(1500, 890, 10, 10)"},
        {"a negative size is standardized", {kLaptop}, QRectF(110, 70, -10, -20), "rect(100, 830, 10, 20)"},
        {"no screen gives no rectangle", {}, QRectF(100, 50, 1, 20), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesktop sim;
        sim.setScreens(c.screens);
        EXPECT_EQ(show(ScreenGeometry::toCocoa(c.rect, sim.screens())), c.expected);
    }
}

TEST(ScreenGeometry, ScreenContainingAPoint)
{
    SimDesktop sim;
    sim.setScreens({kLaptop, kRight});
    sim.setMainScreen(1);
    struct Case {
        QPointF point;
        std::optional<ScreenInfo> expected;
    };
    const std::vector<Case> cases = {
        {QPointF(700, 400), kLaptop},
        {QPointF(-1, 400), kLaptop},        // 1 point outside the left edge still belongs
        {QPointF(700, 901), kLaptop},       // and 1 point above the top
        {QPointF(-1.5, 400), kRight},       // further out: none contains it, the main screen answers
        {QPointF(1440, 500), kLaptop},      // between two touching screens: the first listed
        {QPointF(2000, 1000), kRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("(%1, %2)").arg(c.point.x()).arg(c.point.y()).toStdString());
        EXPECT_EQ(ScreenGeometry::screen(c.point, sim.screens()), c.expected);
    }
    sim.setMainScreen(-1);
    EXPECT_FALSE(ScreenGeometry::screen(QPointF(-100, -100), sim.screens()));
    sim.setScreens({});
    EXPECT_FALSE(ScreenGeometry::screen(QPointF(0, 0), sim.screens()));
}

TEST(ScreenGeometry, PlausibleCaret)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QRectF rect;
        bool plausible;
    };
    const std::vector<Case> cases = {
        {QRectF(0, 0, 1, 18), false},  {QRectF(0, 1, 1, 18), true},   {QRectF(5, 5, 1, 3.9), false},
        {QRectF(5, 5, 1, 4), true},    {QRectF(5, 5, 1, 399.9), true}, {QRectF(5, 5, 1, 400), false},
        {QRectF(inf, 5, 1, 18), false}, {QRectF(5, nan, 1, 18), false}, {QRectF(5, 5, 900, 18), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AXValue(c.rect).describe().toStdString());
        EXPECT_EQ(isPlausibleCaret(c.rect), c.plausible);
    }
}
