// What the Linux desktop answers outside a session, and its screens and clipboard from Qt.
#include "Platform/DesktopLinux.h"
#include "Platform/PasteboardQt.h"
#include "Platform/ScreensQt.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace moxly;

// Outside a desktop session (no X display, no session bus) the shipped backends refuse politely:
// the accessibility bus cannot be reached or switched on, so the process is not trusted and no
// element answers; without X11 no key can be seen or posted and no window listed.
TEST(DesktopLinux, OutsideASessionTheAccessibilityBusAndX11AreUnavailable)
{
    const char* session[] = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : session) {
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    {
        DesktopLinux desktop;
        EXPECT_FALSE(desktop.accessibility().isProcessTrusted());
        EXPECT_FALSE(desktop.accessibility().isProcessTrustedWithPrompt());
        EXPECT_EQ(desktop.accessibility().systemWide().attribute(QStringLiteral("AXFocusedUIElement")).error,
                  AXError::APIDisabled);
        EXPECT_EQ(desktop.accessibility().application(1).attribute(QStringLiteral("AXRole")).error,
                  AXError::APIDisabled);
        EXPECT_FALSE(desktop.accessibility().createObserver(1, {}).ok());
        EXPECT_FALSE(desktop.events().createTap(~uint64_t(0), [](EventType, const InputEvent&) { return true; }));
        EXPECT_FALSE(desktop.events().postKeyEvent(InputEvent::keyboard(0, true)));
        EXPECT_FALSE(desktop.windows().hasCaptureAccess());
        EXPECT_FALSE(desktop.windows().onScreenWindows());
        EXPECT_TRUE(desktop.workspace().runningApplications().isEmpty());
        EXPECT_EQ(desktop.workspace().ownProcessId(), int32_t(QCoreApplication::applicationPid()));
    }
    for (size_t i = 0; i < std::size(session); ++i) {
        if (saved[i])
            qputenv(session[i], *saved[i]);
    }
}

TEST(ScreensQt, ConvertsToBottomLeftCoordinatesWithThePrimaryFirst)
{
    struct Case {
        const char* name;
        QList<ScreensQt::QtGeometry> screens;
        int primary;
        QList<ScreenInfo> expected;
    };
    const QRect laptop(0, 0, 1440, 900);
    const QRect laptopAvailable(0, 25, 1440, 875);
    const QRect above(0, -1080, 1920, 1080);
    const std::vector<Case> cases = {
        {"one screen with a top panel", {{laptop, laptopAvailable}}, 0,
         {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}}},
        {"primary listed second, a screen above it", {{above, above}, {laptop, laptop}}, 1,
         {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}, {QRectF(0, 900, 1920, 1080), QRectF(0, 900, 1920, 1080)}}},
        {"primary not at the origin", {{QRect(100, 50, 800, 600), QRect(100, 50, 800, 600)}}, 0,
         {{QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600)}}},
        {"no screen", {}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreensQt::convert(c.screens, c.primary), c.expected);
    }
}

TEST(ScreensQt, ListIsReadableFromAnyThread)
{
    ScreensQt screens;
    const QList<ScreenInfo> onMain = screens.screens();
    ASSERT_FALSE(onMain.isEmpty());
    EXPECT_EQ(onMain.first().frame.size(), QSizeF(QGuiApplication::primaryScreen()->geometry().size()));
    QList<ScreenInfo> onWorker;
    std::optional<ScreenInfo> mainOnWorker;
    std::thread worker([&] {
        onWorker = screens.screens();
        mainOnWorker = screens.mainScreen();
    });
    worker.join();
    EXPECT_EQ(onWorker, onMain);
    EXPECT_TRUE(mainOnWorker);
}

TEST(PasteboardQt, TypesTextAndChangeCount)
{
    PasteboardQt board;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const int64_t start = board.changeCount();

    clipboard->setText(QStringLiteral("copied words"));
    EXPECT_EQ(board.changeCount(), start + 1);
    EXPECT_EQ(board.types(), QStringList{Pasteboard::PlainTextType});
    EXPECT_EQ(board.string(), QStringLiteral("copied words"));

    auto* secret = new QMimeData;
    secret->setText(QStringLiteral("hunter2"));
    secret->setData(PasteboardQt::PasswordHintMime, "secret");
    clipboard->setMimeData(secret);
    EXPECT_EQ(board.changeCount(), start + 2);
    EXPECT_TRUE(board.types().contains(Pasteboard::ConcealedType));

    auto* image = new QMimeData;
    image->setData(QStringLiteral("image/png"), "\x89PNG");
    clipboard->setMimeData(image);
    EXPECT_FALSE(board.string());
    EXPECT_TRUE(board.types().isEmpty());

    board.setString(QStringLiteral("report"));
    EXPECT_EQ(board.string(), QStringLiteral("report"));
    EXPECT_EQ(board.changeCount(), start + 4);
}
