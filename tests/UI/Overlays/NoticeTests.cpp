// The short notice: where it stands on the main screen, its timeline on the virtual clock, and a
// new notice replacing the one showing (also while that one fades out).
#include "OverlayFixtures.h"

#include "TestSupport/QtPrinters.h"
#include "UI/Overlays/HUDPanel.h"
#include "UI/Overlays/NoticeView.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Support/UiProbe.h"

#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(NoticePlacement, CentredAt18PercentOfTheMainScreen)
{
    EXPECT_EQ(HUDPanel::frameFor({200, 50}, QRectF(0, 40, 1000, 735)), QRectF(400, 40 + 0.18 * 735, 200, 50));
    EXPECT_EQ(HUDPanel::frameFor({200, 50}, QRectF(1000, 0, 800, 600)), QRectF(1300, 108, 200, 50));
    EXPECT_EQ(HUDPanel::frameFor({200, 50}, QRectF()), QRectF(-100, 0, 200, 50)) << "no main screen";

    // The panel asks the screens for the main one, not the primary.
    test::OverlayEnv env;
    env.screens = FixedScreens({test::desk(), {QRectF(1000, 0, 800, 600), QRectF(1000, 0, 800, 600)}}, 1);
    HUDPanel notice(env.services());
    notice.show("Completions On", "text.cursor");
    const QSizeF size = notice.view().idealSize();
    EXPECT_EQ(notice.panel().frame(), HUDPanel::frameFor(size, QRectF(1000, 0, 800, 600)));
    env.screens = FixedScreens({test::desk()}, std::nullopt);
    notice.show("Completions Off", "pause.circle");
    EXPECT_EQ(notice.panel().frame().topLeft(), QPointF(-notice.view().idealSize().width() / 2, 0));
}

struct Notice : ::testing::Test {
    test::OverlayEnv env;
    HUDPanel notice{env.services()};
    VirtualScheduler& clock = env.fake.clock;
    OverlayPanel& panel = notice.panel();
};

TEST_F(Notice, FadesInStaysAndFadesOut)
{
    notice.show("Completions On", "text.cursor");
    EXPECT_TRUE(panel.isOrderedIn());
    EXPECT_EQ(panel.alpha(), 0);
    clock.advance(75);
    EXPECT_GT(panel.alpha(), 0.2);
    EXPECT_LT(panel.alpha(), 0.8);
    clock.advance(74);
    EXPECT_LT(panel.alpha(), 1);
    clock.advance(1);
    EXPECT_EQ(panel.alpha(), 1);
    clock.advance(1300 - 150);
    EXPECT_EQ(panel.alpha(), 1);
    clock.advance(150);
    EXPECT_NEAR(panel.alpha(), 0.5, 0.05) << "half way through the fade-out";
    EXPECT_TRUE(panel.isOrderedIn());
    clock.advance(149);
    EXPECT_TRUE(panel.isOrderedIn());
    clock.advance(1);
    EXPECT_EQ(panel.alpha(), 0);
    EXPECT_FALSE(panel.isOrderedIn());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(Notice, ANewNoticeReplacesContentSizeAndTiming)
{
    notice.show("On", "text.cursor");
    const QRectF first = panel.frame();
    clock.advance(500);
    notice.show("A much longer notice than before", "pause.circle");
    EXPECT_EQ(notice.view().text(), "A much longer notice than before");
    EXPECT_EQ(notice.view().symbol(), "pause.circle");
    EXPECT_GT(panel.frame().width(), first.width());
    EXPECT_DOUBLE_EQ(panel.frame().center().x(), first.center().x()) << "still centred";
    EXPECT_EQ(panel.alpha(), 0) << "a fresh fade-in";
    clock.advance(1599);
    EXPECT_TRUE(panel.isOrderedIn()) << "the first notice's hide was cancelled";
    clock.advance(1);
    EXPECT_FALSE(panel.isOrderedIn());
}

TEST_F(Notice, ANoticeDuringAFadeOutStaysItsFullTime)
{
    notice.show("Completions Off", "pause.circle");
    clock.advance(1450); // half way out
    notice.show("Completions On", "text.cursor");
    clock.advance(150);
    EXPECT_EQ(panel.alpha(), 1);
    EXPECT_TRUE(panel.isOrderedIn());
    clock.advance(1300 - 150 + 299);
    EXPECT_TRUE(panel.isOrderedIn());
    clock.advance(1);
    EXPECT_FALSE(panel.isOrderedIn());
}

TEST(NoticeView, DrawsSymbolAndTextInTheCapsule)
{
    test::UiScope ui(ColorScheme::dark);
    NoticeView view;
    view.setContent("Completions On", "text.cursor");
    const QImage img = test::grab(view, view.sizeHint());
    const QColor fill = test::pixel(img, img.width() / 2, 3);
    const QRect symbol = test::inkBounds(img, fill, 40, view.symbolRect().toAlignedRect());
    const QRect text = test::inkBounds(img, fill, 40, view.textRect().toAlignedRect().adjusted(-2, 0, 2, 0));
    ASSERT_FALSE(symbol.isEmpty());
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR(text.left(), view.symbolRect().right() + 10, 3);
    EXPECT_NEAR(text.center().y(), img.height() / 2.0, 3);
    // The capsule's ends are round: the corner stays clear.
    EXPECT_EQ(test::pixel(img, 0, 0).alpha(), 0);
}

} // namespace
} // namespace moxly
