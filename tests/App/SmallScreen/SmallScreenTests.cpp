// The shell's windows on a 1024 × 600 screen: each fits the available area with its title bar on
// screen, and whatever of its content does not fit can be scrolled to.
#include "App/PlaceholderPage.h"
#include "App/QtWindowHost.h"
#include "UI/Components/BrandButton.h"
#include "UI/Gallery/OnboardingGalleryServices.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Onboarding/OnboardingBar.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Support/UiProbe.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(SmallScreen, EveryWindowFitsTheAreaWithItsTitleBarOnScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1024, 600)) << "the test runs on its own screen file";

    test::UiScope ui;
    OnboardingGalleryServices onboarding;
    onboarding.sim.activate(onboarding.sim.addApp(QStringLiteral("Notes"), QStringLiteral("com.apple.Notes")));
    SettingsGalleryServices settings;
    QPointer<QWidget> primary;   // the onboarding's main button
    struct Case {
        WindowKind kind;
        std::function<QWidget*()> content;
    };
    const Case cases[] = {
        {WindowKind::onboarding,
         [&] {
             auto* view = new OnboardingView(onboarding.services, [] {});
             primary = view->bar()->primaryButton();
             return view;
         }},
        {WindowKind::settings, [&] { return new SettingsView(settings.services); }},
        {WindowKind::practice, [] { return new PlaceholderPage(QStringLiteral("Practice")); }},
    };
    for (const Case& c : cases) {
        const WindowSpec spec = WindowSpec::of(c.kind);
        SCOPED_TRACE(spec.key.toStdString());
        QtWindowHost host([] {});
        host.open(spec, c.content, [] {});
        ShellWindow* window = host.window(spec.key);
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GE(frame.top(), area.top());
        EXPECT_LT(frame.height(), area.height() + 1);

        // A content taller or wider than the window scrolls, as far as it reaches.
        QWidget* content = window->content();
        const QSize shown = window->scrollArea() ? window->scrollArea()->viewport()->size() : window->size();
        if (content->height() > shown.height() || content->width() > shown.width()) {
            ASSERT_TRUE(window->scrollArea());
            EXPECT_EQ(window->scrollArea()->verticalScrollBar()->maximum(), std::max(0, content->height() - shown.height()));
            EXPECT_EQ(window->scrollArea()->horizontalScrollBar()->maximum(), std::max(0, content->width() - shown.width()));
        }
        // The onboarding's buttons can be brought into the window whole.
        if (c.kind == WindowKind::onboarding) {
            ASSERT_TRUE(primary);
            if (window->scrollArea())
                window->scrollArea()->ensureWidgetVisible(primary, 0, 0);
            const QRect button(primary->mapTo(window, QPoint(0, 0)), primary->size());
            EXPECT_TRUE(window->rect().contains(button)) << button.y() << " " << window->height();
        }
        host.close(spec.key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace moxly
