// The ghost text's panel: showing, fading only on a first showing, hiding, the immediate shift,
// the drawing at the layout's places, and the one panel kind that never takes the focus.
#include "OverlayFixtures.h"

#include "Core/Settings/Settings.h"
#include "Platform/ScreensQt.h"
#include "TestSupport/QtPrinters.h"
#include "UI/Design/Typography.h"
#include "UI/Overlays/FixOverlayPanel.h"
#include "UI/Overlays/GhostOverlayPanel.h"
#include "UI/Overlays/GhostView.h"
#include "UI/Overlays/HUDPanel.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Overlays/QtTextMetrics.h"
#include "UI/Support/UiProbe.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TextContext field(double x, double y = 500)
{
    TextContext ctx;
    ctx.caretRect = QRectF(x, y, 1, 20);
    ctx.font = test::pointFont(20);
    ctx.textColor = QColor(Qt::black);
    return ctx;
}

struct GhostPanel : ::testing::Test {
    test::OverlayEnv env;
    GhostOverlayPanel ghost{env.services()};
};

TEST_F(GhostPanel, FadesInOnlyOnAFirstShowing)
{
    ghost.show("hello", field(100), true);
    EXPECT_TRUE(ghost.isVisible());
    EXPECT_TRUE(ghost.panel().isOrderedIn());
    EXPECT_EQ(ghost.panel().alpha(), 0);
    env.fake.clock.advance(16);
    EXPECT_GT(ghost.panel().alpha(), 0.32) << "ease-out runs ahead of time";
    EXPECT_LT(ghost.panel().alpha(), 1);
    env.fake.clock.advance(33);
    EXPECT_LT(ghost.panel().alpha(), 1);
    env.fake.clock.advance(1);
    EXPECT_EQ(ghost.panel().alpha(), 1);
    EXPECT_FALSE(ghost.fade().isRunning());

    // Moved and changed while visible: full opacity at once, even when asked to fade.
    ghost.show("hello there", field(300), true);
    EXPECT_EQ(ghost.panel().alpha(), 1);
    EXPECT_FALSE(ghost.fade().isRunning());
    EXPECT_EQ(ghost.panel().frame().x(), 298);

    ghost.hide();
    ghost.show("again", field(100), false);
    EXPECT_EQ(ghost.panel().alpha(), 1) << "no fade asked";
}

TEST_F(GhostPanel, HidesWhenNothingCanBePlaced)
{
    ghost.show("hello", field(100), false);
    TextContext noCaret = field(100);
    noCaret.caretRect.reset();
    ghost.show("other", noCaret, false);
    EXPECT_FALSE(ghost.isVisible());
    EXPECT_FALSE(ghost.panel().isOrderedIn());
    EXPECT_FALSE(ghost.lastCtx());
    EXPECT_EQ(ghost.lastText(), "hello") << "hiding keeps the last text";

    ghost.show("hello", field(100), false);
    ghost.show("", field(100), false);
    EXPECT_FALSE(ghost.isVisible());
    ghost.hide(); // hidden already: nothing happens
    EXPECT_FALSE(ghost.isVisible());
}

TEST_F(GhostPanel, ConsumingShiftsFromTheMovedCaret)
{
    ghost.show("hello world", field(100), true);
    ghost.consumeOptimistically("he", "llo world");
    EXPECT_EQ(ghost.lastCtx()->caretRect->x(), 120); // two characters of 10
    EXPECT_EQ(ghost.lastText(), "llo world");
    ghost.consumeOptimistically("llo ", "world");
    EXPECT_EQ(ghost.lastCtx()->caretRect->x(), 160);
    EXPECT_EQ(ghost.view().layout()->lines[0].text, "world");
    EXPECT_EQ(ghost.panel().frame().x(), 158);

    // Without the field's font the caret's height gives the measuring font (15.2 → 7.6 a character).
    TextContext noFont = field(100);
    noFont.font.reset();
    ghost.show("hello", noFont, false);
    ghost.consumeOptimistically("he", "llo");
    EXPECT_NEAR(ghost.lastCtx()->caretRect->x(), 115.2, 1e-9);

    ghost.hide();
    ghost.consumeOptimistically("l", "lo");
    EXPECT_FALSE(ghost.isVisible());
    EXPECT_FALSE(ghost.lastCtx());
}

TEST_F(GhostPanel, KeyHintFollowsTheSettings)
{
    ghost.show("hello", field(100), false);
    EXPECT_EQ(ghost.view().layout()->hint, QString("tab"));
    env.fake.settings().setAcceptWordShortcut(Shortcut(124));
    ghost.show("hello", field(100), false);
    EXPECT_EQ(ghost.view().layout()->hint, QString("→"));
    env.fake.settings().setShowKeyHint(false);
    env.fake.settings().setGhostOpacity(0.8);
    ghost.show("hello", field(100), false);
    EXPECT_FALSE(ghost.view().layout()->hint);
    EXPECT_NEAR(ghost.view().layout()->color.alphaF(), 0.8, 1e-3);
}

// The text drawn where the layout says, in the field's colour faded: darkest ink and its place.
TEST(GhostDrawing, TextLandsOnTheLayoutsBaselines)
{
    test::UiScope ui(ColorScheme::light);
    test::OverlayEnv env;
    GhostOverlayPanel ghost(env.services(&QtTextMetrics::shared()));
    for (bool pill : {false, true}) {
        SCOPED_TRACE(pill ? "pill" : "inline");
        TextContext ctx = field(100);
        ctx.font = Typography::system(20);
        if (pill)
            ctx.textAfter = "after";
        ghost.show("HHHH HHHH", ctx, false);
        const GhostLayout layout = *ghost.view().layout();
        const QImage img = test::grab(ghost.view(), ghost.view().size());
        ASSERT_EQ(img.size(), layout.frame.size().toSize());
        const QRectF hint = layout.hintRect;
        // Ink of the text alone: left of the badge, inside the pill's outline.
        const QColor background = pill ? test::pixel(img, 6, 3) : test::pixel(img, 0, 0);
        // (the pill's rounded outline stays outside the area looked at)
        const QRect textArea = pill ? QRect(8, 3, int(hint.x()) - 10, img.height() - 6)
                                    : QRect(0, 0, int(hint.x()) - 2, img.height());
        const QRect ink = test::inkBounds(img, background, 24, textArea);
        const auto& line = layout.lines[0];
        const double baseline = img.height() - line.origin.y();
        EXPECT_NEAR(ink.left(), line.origin.x(), 3);
        EXPECT_NEAR(ink.bottom() + 1, baseline, 1.5) << "capital H sits on the baseline";
        EXPECT_NEAR(ink.top(), baseline - QFontMetricsF(layout.font).capHeight(), 2);
        // The badge is drawn where the layout puts it.
        const QRect badgeInk =
            test::inkBounds(img, background, 8, QRect(int(hint.x()) - 1, 3, int(hint.width()) + 3, img.height() - 6));
        EXPECT_NEAR(badgeInk.left(), hint.x(), 1.5);
        EXPECT_NEAR(badgeInk.right() + 1, hint.right(), 1.5);
    }
}

TEST(GhostDrawing, InlineTextIsTheFieldColourFaded)
{
    test::UiScope ui(ColorScheme::dark);
    test::OverlayEnv env;
    env.fake.settings().setShowKeyHint(false);
    GhostOverlayPanel ghost(env.services(&QtTextMetrics::shared()));
    TextContext ctx = field(100);
    ctx.font = Typography::system(40);
    ctx.textColor = QColor(0, 90, 255);
    ghost.show("HH", ctx, false);
    QImage img(ghost.view().size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    ghost.view().render(&img);
    // The most covered pixel (inside a stem) is half the field's blue over white.
    QColor deepest = Qt::white;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (test::pixel(img, x, y).red() < deepest.red())
                deepest = test::pixel(img, x, y);
    EXPECT_TRUE(test::near(deepest, test::over(QColor(0, 90, 255, 128), Qt::white), 3)) << deepest.name().toStdString();
}

// Where translucent windows are not blended, each panel is cut to what its content paints: the
// ghost to its letters and badge, a card or notice to its outline; blending again, the whole window.
TEST(OverlayPanels, WithoutBlendingArePaintedOnlyWhereTheirContentIs)
{
    test::UiScope ui(ColorScheme::light);
    test::OverlayEnv env;
    env.screens.setBlendsTranslucentWindows(false);
    GhostOverlayPanel ghost(env.services(&QtTextMetrics::shared()));
    FixOverlayPanel card(env.services(&QtTextMetrics::shared()));
    TextContext ctx = field(100);
    ctx.font = Typography::system(20);
    ghost.show("HHHH HHHH", ctx, false);
    card.show(Fix{Fix::Kind::spelling, "teh", "the", " ", false}, field(100));
    const auto area = [](const QRegion& region) {
        qint64 sum = 0;
        for (const QRect& r : region)
            sum += qint64(r.width()) * r.height();
        return sum;
    };
    const QRegion letters = ghost.panel().mask();
    const qint64 whole = qint64(ghost.panel().width()) * ghost.panel().height();
    EXPECT_TRUE(ghost.panel().rect().contains(letters.boundingRect()));
    // The stems of eight capital H and the badge: some, but far from all of the window.
    EXPECT_GT(area(letters), whole / 20);
    EXPECT_LT(area(letters), whole / 2);
    // The card keeps its body (its shadow's faint edge goes).
    const QRegion outline = card.panel().mask();
    EXPECT_TRUE(outline.contains(card.panel().content()->geometry().center()));
    EXPECT_LT(area(outline), qint64(card.panel().width()) * card.panel().height());

    env.screens.setBlendsTranslucentWindows(true);
    ghost.show("HHHH", field(300), false);
    EXPECT_TRUE(ghost.panel().mask().isEmpty());
}

TEST(OverlayPanels, BackdropIsTheFieldsOwnBackground)
{
    // A textarea at (100, 400)–(500, 600) with the caret at x 150 on its top line; the ghost's
    // frame reaches from just left of the caret up over the field's border.
    TextContext ctx = field(150, 570);
    ctx.fieldFrame = QRectF(100, 400, 400, 200);
    const QRectF ghost(146, 566, 380, 36);
    const auto area = GhostOverlayPanel::backdropArea(ghost, ctx);
    ASSERT_TRUE(area);
    // Inside the frame, clear of its borders (and the focus ring there), right of the caret.
    EXPECT_EQ(*area, QRectF(153, 566, 343, 30));
    // A ghost that lies wholly outside the field (wrapped past its bottom): the field's inside.
    EXPECT_EQ(GhostOverlayPanel::backdropArea(QRectF(100, 300, 200, 20), ctx), QRectF(104, 404, 392, 192));
    // No frame: read beneath the panel.
    ctx.fieldFrame.reset();
    EXPECT_FALSE(GhostOverlayPanel::backdropArea(ghost, ctx));

    // The commonest colour wins over the border, the letters and a blue focus ring.
    QImage picture(60, 20, QImage::Format_RGB32);
    picture.fill(QColor(250, 250, 245));
    for (int x = 0; x < 60; ++x)
        picture.setPixelColor(x, 0, QColor(0, 96, 223));
    for (int x = 10; x < 40; x += 2)
        for (int y = 5; y < 15; ++y)
            picture.setPixelColor(x, y, Qt::black);
    EXPECT_EQ(OverlayPanel::commonestColour(picture), QColor(250, 250, 245));
    EXPECT_EQ(OverlayPanel::commonestColour(QImage()), QColor(Qt::white));
}

TEST(OverlayPanelGeometry, InvertsTheScreenListConversion)
{
    // Screens in Qt's coordinates, the primary neither first nor at the origin.
    const QList<ScreensQt::QtGeometry> qt = {
        {QRect(-1280, 100, 1280, 1024), QRect(-1280, 100, 1280, 1000)},
        {QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1010)},
        {QRect(1920, -200, 1080, 1920), QRect(1920, -200, 1080, 1880)},
    };
    const QList<ScreenInfo> design = ScreensQt::convert(qt, 1);
    ASSERT_EQ(design.size(), 3);
    const QList<int> order = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(OverlayPanel::toQt(design[i].frame, qt[1].geometry), qt[order[i]].geometry) << i;
        EXPECT_EQ(OverlayPanel::toQt(design[i].visibleFrame, qt[1].geometry), qt[order[i]].available) << i;
    }
    // Fractions: origin rounded, size rounded up.
    EXPECT_EQ(OverlayPanel::toQt(QRectF(10.4, 20.6, 30.2, 40.1), QRect(0, 0, 100, 100)), QRect(10, 39, 31, 41));
}

TEST(OverlayPanels, ShowingNeverTakesTheFocus)
{
    test::UiScope ui;
    test::OverlayEnv env;
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    for (int i = 0; i < 5 && QGuiApplication::focusWindow() != window.windowHandle(); ++i)
        QApplication::processEvents();
    ASSERT_EQ(QGuiApplication::focusWindow(), window.windowHandle());

    GhostOverlayPanel ghost(env.services());
    FixOverlayPanel card(env.services());
    HUDPanel notice(env.services());
    ghost.show("hello", field(100), true);
    card.show(Fix{Fix::Kind::spelling, "teh", "the", " ", false}, field(100));
    notice.show("Completions On", "text.cursor");
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(ghost.panel().isOrderedIn());
    EXPECT_TRUE(card.panel().isOrderedIn());
    EXPECT_TRUE(notice.panel().isOrderedIn());
    EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
    EXPECT_EQ(QApplication::activeWindow(), &window);
    for (QWidget* panel : {static_cast<QWidget*>(&ghost.panel()), static_cast<QWidget*>(&card.panel())}) {
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    }
}

} // namespace
} // namespace moxly
