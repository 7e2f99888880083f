// The window list, the frontmost application and window capture on a real X server.
#include "DesktopSessionFixtures.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/WorkspaceX11.h"
#include "Platform/Linux/X11Display.h"
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

std::optional<WindowInfo> fieldWindow(WindowList& windows, qint64 pid)
{
    std::optional<WindowInfo> found;
    DesktopSession::waitUntil([&] {
        const auto list = windows.onScreenWindows();
        for (const WindowInfo& w : list.value_or(QList<WindowInfo>()))
            if (w.ownerPid == pid)
                found = w;
        return found.has_value();
    });
    return found;
}

} // namespace

using WindowListX11Test = moxly::test::DesktopSessionTest;
using WorkspaceX11Test = moxly::test::DesktopSessionTest;

TEST_F(WindowListX11Test, ListsTheApplicationsWindowWithPidTitleAndFrameAndCapturesIt)
{
    WindowListX11 windows(X11Display::open());
    ASSERT_TRUE(windows.hasCaptureAccess());
    const qint64 pid = session().appPid();
    const auto window = fieldWindow(windows, pid);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, QStringLiteral("Field test"));
    EXPECT_EQ(window->layer, 0);
    EXPECT_EQ(window->frame.size(), QSizeF(640, 420));
    EXPECT_GE(window->frame.y(), 0);

    // The capture is the window alone at the asked size; once the window has painted, its
    // background is light.
    std::optional<QImage> image;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        image = windows.captureWindow(window->windowID, QSize(320, 210));
        return image && qGray(image->pixel(2, 205)) > 128;
    }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(320, 210));
    EXPECT_FALSE(windows.captureWindow(0x7fffffff, QSize(10, 10)));
}

TEST_F(WorkspaceX11Test, FrontmostApplicationFollowsTheActiveWindow)
{
    const qint64 pid = session().appPid();
    ASSERT_TRUE(session().createOwnWindow());
    WorkspaceX11 workspace(X11Display::open(), X11Display::open());
    EXPECT_EQ(workspace.frontmostApplication()->pid, int32_t(QCoreApplication::applicationPid()));
    QSignalSpy activated(&workspace, &Workspace::applicationActivated);
    ASSERT_TRUE(session().activate(pid));
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        const auto app = workspace.frontmostApplication();
        return app && app->pid == pid;
    }));
    const auto app = workspace.frontmostApplication();
    // Qt names no desktop file on X11: the identifier is the WM_CLASS class name.
    EXPECT_EQ(app->bundleID, QStringLiteral("moxly-field-app"));
    EXPECT_EQ(app->localizedName, QStringLiteral("moxly-field-app"));
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return !activated.isEmpty(); }));
    const auto announced = activated.last().at(0).value<std::optional<RunningApplication>>();
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->pid, pid);
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(workspace.ownProcessId(), int32_t(QCoreApplication::applicationPid()));

    // The running applications are named by the same rule.
    const QList<RunningApplication> running = workspace.runningApplications();
    const auto listed = std::find_if(running.begin(), running.end(), [&](const RunningApplication& a) { return a.pid == pid; });
    ASSERT_NE(listed, running.end());
    EXPECT_EQ(*listed, *app);
    EXPECT_TRUE(listed->regular);
}
