#include "App/ShellWindow.h"
#include "App/WindowPlacement.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace moxly {
namespace {

// A window that counts the moves it hands to the window manager instead of starting them.
class CountingWindow : public ShellWindow {
public:
    using ShellWindow::ShellWindow;
    int moves = 0;

protected:
    void beginSystemMove() override { ++moves; }
};

TEST(WindowPlacement, InsideTheAvailableAreaWithTheTitleBarOnScreen)
{
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        const char* name;
        QSize wanted, needed;
        QRect area;
        WindowPlacement placed;
    };
    const Case cases[] = {
        {"room to spare: centred", {600, 400}, {300, 200}, {0, 0, 1920, 1080}, {{600, 400}, {656, 323}, false}},
        {"a panel above: centred below it", {600, 400}, {300, 200}, {0, 40, 1920, 1040}, {{600, 400}, {656, 343}, false}},
        {"too tall: the title bar at the top", {900, 660}, {600, 400}, {0, 0, 1024, 600}, {{900, 566}, {58, 0}, false}},
        {"too tall for a fixed content: it scrolls", {760, 600}, {760, 600}, {0, 0, 1024, 600}, {{774, 566}, {121, 0}, true}},
        {"too tall, and no room beside it for the scroll bar", {1016, 600}, {1016, 600}, {0, 0, 1024, 600}, {{1016, 566}, {0, 0}, true}},
        {"too wide only: room below for the scroll bar", {1200, 400}, {1200, 400}, {0, 0, 1024, 600}, {{1016, 414}, {0, 76}, true}},
        {"too wide and too tall", {900, 660}, {900, 660}, {0, 24, 800, 576}, {{792, 542}, {0, 24}, true}},
        {"a second screen to the right", {600, 400}, {600, 400}, {1920, 0, 1024, 600}, {{600, 400}, {2128, 83}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement got = WindowPlacement::place(c.wanted, c.needed, c.area, frame, 14);
        EXPECT_EQ(got.size, c.placed.size);
        EXPECT_EQ(got.position, c.placed.position);
        EXPECT_EQ(got.scrolls, c.placed.scrolls);
        // The whole frame lies in the area.
        EXPECT_TRUE(c.area.contains(QRect(got.position, got.size.grownBy(frame))));
    }
}

// The placement is the frame's: the content goes inside the frame the placement assumed (the
// window manager reports its own only after the window shows), so the title bar lands in the area.
TEST(ShellWindow, FittedContentLiesInsideTheAssumedFrame)
{
    const QMargins frame(4, 40, 4, 4);
    for (const QRect& area : {QRect(0, 0, 1024, 600), QRect(0, 40, 1920, 1040)}) {
        ShellWindow window(WindowSpec::of(WindowKind::settings), nullptr, [] {}, [] {});
        window.winId();
        window.fitInto(area, frame);
        const WindowPlacement placed = WindowPlacement::place(window.size(), window.size(), area, frame);
        EXPECT_EQ(window.geometry(), QRect(placed.position + QPoint(frame.left(), frame.top()), placed.size));
        EXPECT_TRUE(area.contains(window.geometry().marginsAdded(frame)));
    }
}

// Presses on the window's background, as a tap or a drag sends them, and the moves they start.
TEST(ShellWindow, OnlyADragOnTheBackgroundMovesTheWindow)
{
    const int far = QApplication::startDragDistance() + 4;
    struct Case {
        const char* name;
        WindowKind kind;
        Qt::MouseButton button;
        QList<QPoint> path;   // where the pointer goes while the button is down
        int moves;
    };
    const Case cases[] = {
        {"a tap: press and release at once", WindowKind::onboarding, Qt::LeftButton, {}, 0},
        {"a tap that trembles a pixel", WindowKind::onboarding, Qt::LeftButton, {{1, 1}}, 0},
        {"a drag", WindowKind::onboarding, Qt::LeftButton, {{far, 0}, {far * 2, 0}}, 1},
        {"a drag upwards", WindowKind::settings, Qt::LeftButton, {{0, -far}}, 1},
        {"the right button", WindowKind::settings, Qt::RightButton, {{far, far}}, 0},
        {"a window with a title bar", WindowKind::practice, Qt::LeftButton, {{far, far}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingWindow window(WindowSpec::of(c.kind), nullptr, [] {}, [] {});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QPoint start(100, 100);
        QTest::mousePress(&window, c.button, Qt::NoModifier, start);
        for (const QPoint& step : c.path)
            QTest::mouseMove(&window, start + step);
        QTest::mouseRelease(&window, c.button, Qt::NoModifier, start + (c.path.isEmpty() ? QPoint() : c.path.last()));
        EXPECT_EQ(window.moves, c.moves);

        // After the release nothing is pending: the pointer's later travel moves nothing.
        QTest::mouseMove(&window, start + QPoint(far * 3, far * 3));
        EXPECT_EQ(window.moves, c.moves);
    }
}

} // namespace
} // namespace moxly
