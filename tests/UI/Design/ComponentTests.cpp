#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/BrandSegmented.h"
#include "UI/Components/Card.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/KeyCapView.h"
#include "UI/Components/Mascot.h"
#include "UI/Components/PaneScaffold.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/SymbolButton.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Typography.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Support/UiProbe.h"

#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace moxly {
namespace {

const QColor host(120, 120, 120);

TEST(Card, FillBorderAndShadowInBothAppearances)
{
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        test::UiScope ui(scheme);
        const Card::Look look = Card::look(scheme);
        Card card(16);
        const QImage img = test::grabOnHost(card, {300, 120}, 30, host);
        // Fill in the middle, border at the edge (inside the card), shadow below, nothing far off.
        EXPECT_TRUE(test::near(test::pixel(img, 180, 90), test::over(look.fill, host), 2));
        const QColor edge = test::pixel(img, 180, 30);
        EXPECT_TRUE(test::near(edge, test::over(look.border, test::over(look.fill, host)), 12)) << edge.name().toStdString();
        const QColor below = test::pixel(img, 180, 30 + 120 + 5);
        EXPECT_LT(below.lightness(), host.lightness());
        EXPECT_EQ(test::pixel(img, 180, 30 + 120 + 28), host);
        EXPECT_EQ(test::pixel(img, 180, 2), host);
    }
    EXPECT_EQ(Card::look(ColorScheme::light).shadow.blur, 12);
    EXPECT_EQ(Card::look(ColorScheme::dark).shadow.offset, QPointF(0, 5));
}

TEST(IconTile, TintGradientWithAWhiteSymbol)
{
    test::UiScope ui;
    const QColor tint(40, 130, 250);
    IconTile tile(QStringLiteral("lock.fill"), tint, 32);
    EXPECT_EQ(tile.sizeHint(), QSize(32, 32));
    const QImage img = test::grabOnHost(tile, {32, 32}, 10, Qt::white);
    // Opaque tint at the top fading to 0.78 at the bottom (here over white).
    const QColor top = test::pixel(img, 10 + 16, 10 + 3), bottom = test::pixel(img, 10 + 16, 10 + 29);
    EXPECT_TRUE(test::near(top, test::over(Theme::opacity(tint, 1 - 0.22 * 3.5 / 32), Qt::white), 3));
    EXPECT_TRUE(test::near(bottom, test::over(Theme::opacity(tint, 1 - 0.22 * 29.5 / 32), Qt::white), 3));
    EXPECT_GT(bottom.red(), top.red());
    EXPECT_EQ(test::pixel(img, 10 + 16, 10 + 19), QColor(Qt::white)); // the lock's body
    const QColor shadow = test::pixel(img, 10 + 16, 10 + 33);         // the tinted shadow under it
    EXPECT_NE(shadow, QColor(Qt::white));
    EXPECT_GT(shadow.blue(), shadow.red());
}

TEST(BrandButton, PressedSinksOntoItsEdge)
{
    const QSizeF size(120, 36);
    const auto rest = BrandButton::layout(size, true, 0);
    EXPECT_EQ(rest.face, QRectF(0, 0, 120, 33));
    EXPECT_EQ(rest.edge, QRectF(0, 3, 120, 33)); // 3 points showing below the face
    EXPECT_EQ(rest.scale, 1);
    const auto held = BrandButton::layout(size, true, 1);
    EXPECT_EQ(held.face, QRectF(0, 3, 120, 33));
    EXPECT_EQ(held.edge, held.face); // hidden under it
    EXPECT_DOUBLE_EQ(held.scale, 0.98);
    const auto plain = BrandButton::layout({100, 33}, false, 1);
    EXPECT_EQ(plain.face, QRectF(0, 0, 100, 33));
    EXPECT_DOUBLE_EQ(plain.scale, 0.98);

    test::UiScope ui;
    BrandButton button(QStringLiteral("Continue"), true);
    const QSize hint = button.sizeHint();
    const QImage up = test::grabOnHost(button, hint, 0, Qt::white);
    test::press(button, {hint.width() / 2, hint.height() / 2});
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(button.pressDepth(), 1);
    const QImage down = test::grabOnHost(button, hint, 0, Qt::white);
    // The dark edge shows under the face at rest and not when held; the face's top moved down.
    const int x = hint.width() / 2, lastRow = hint.height() - 2;
    EXPECT_TRUE(test::near(test::pixel(up, x, lastRow), Theme::rgb(0.30, 0.24, 0.80), 6));
    EXPECT_FALSE(test::near(test::pixel(down, x, lastRow), Theme::rgb(0.30, 0.24, 0.80), 6));
    EXPECT_GT(test::pixel(up, x, 1).blue(), test::pixel(up, x, 1).red());
    EXPECT_EQ(test::pixel(down, x, 1), QColor(Qt::white));
    test::release(button, {hint.width() / 2, hint.height() / 2});
    EXPECT_EQ(button.pressDepth(), 0);
}

TEST(SectionLabel, CapitalsWithAPaw)
{
    test::UiScope ui;
    SectionLabel label(QStringLiteral("Shortcuts"));
    EXPECT_EQ(label.shownText(), QStringLiteral("SHORTCUTS"));
    const QImage img = test::grabOnHost(label, label.sizeHint(), 0, Qt::white);
    const QRect paw = test::inkBounds(img, Qt::white, 40, QRect(0, 0, 18, img.height()));
    EXPECT_GE(paw.left(), 6);
    EXPECT_GE(paw.top(), 6);
    EXPECT_GT(test::pixel(img, paw.center()).red(), test::pixel(img, paw.center()).blue()); // biscuit
}

TEST(Badge, KindColoursNeutralIsSecondary)
{
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        EXPECT_EQ(Badge::color(Badge::Kind::neutral, scheme), Theme::secondary(scheme));
        EXPECT_EQ(Badge::color(Badge::Kind::good, scheme), Theme::good());
        EXPECT_EQ(Badge::color(Badge::Kind::warn, scheme), Theme::warn());
        EXPECT_EQ(Badge::color(Badge::Kind::bad, scheme), Theme::bad());
    }
    test::UiScope ui(ColorScheme::dark);
    Badge badge(QStringLiteral("Not installed"), Badge::Kind::neutral);
    const QImage img = test::grabOnHost(badge, badge.sizeHint(), 0, Qt::black);
    // The capsule behind the text: the secondary colour at 0.14.
    const QColor expected = test::over(Theme::opacity(Theme::secondary(ColorScheme::dark), 0.14), Qt::black);
    EXPECT_TRUE(test::near(test::pixel(img, 6, badge.sizeHint().height() / 2 - 4), expected, 2));
}

TEST(KeyCapView, AtLeastTwentySixByTwentyTwo)
{
    test::UiScope ui;
    EXPECT_EQ(KeyCapView(QStringLiteral(".")).sizeHint(), QSize(26, 22));
    EXPECT_GT(KeyCapView(QStringLiteral("enter")).sizeHint().width(), 26);
    KeyCapView cap(QStringLiteral("tab"));
    const QImage img = test::grabOnHost(cap, cap.sizeHint(), 4, Qt::white);
    // The hard shadow: one row under the cap, none further.
    const int x = 4 + cap.sizeHint().width() / 2, below = 4 + cap.sizeHint().height();
    EXPECT_LT(test::pixel(img, x, below).lightness(), 255);
    EXPECT_EQ(test::pixel(img, x, below + 1), QColor(Qt::white));
}

// Where a legend's ink lies in a cap drawn on white: its bounds.
QRect legendInk(const QString& legend)
{
    KeyCapView cap(legend);
    const QImage img = test::grabOnHost(cap, cap.sizeHint(), 0, Qt::white);
    // Inside the cap's edge, the legend is the only ink darker than the cap's faint fill.
    const QRect inside = QRect(QPoint(0, 0), cap.sizeHint()).adjusted(3, 3, -3, -3);
    return test::inkBounds(img, test::pixel(img, 3, cap.sizeHint().height() / 2), 60, inside);
}

TEST(KeyCapView, SmallMarksAreEnlargedAndKeepTheirHeightOnTheLine)
{
    test::UiScope ui;
    // A grave accent and a comma are specks in the font; on a cap both are at least 5 points
    // long, the accent in the upper half, the comma in the lower.
    const int middle = KeyCapView(QStringLiteral("`")).sizeHint().height() / 2;
    const QRect grave = legendInk(QStringLiteral("`")), comma = legendInk(QStringLiteral(","));
    for (const QRect& ink : {grave, comma}) {
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(std::max(ink.width(), ink.height()), 5);
    }
    EXPECT_LT(grave.center().y(), middle);
    EXPECT_GT(comma.center().y(), middle);
    // Alone on its cap, the accent reads at a glance: most of the cap's text height.
    EXPECT_GE(std::max(grave.width(), grave.height()), 9) << grave.width() << "x" << grave.height();
    // Words keep the font's own size: the x-height of "esc" is not blown up.
    EXPECT_LE(legendInk(QStringLiteral("esc")).height(), 9);
    // A modifier with a mark takes both, side by side.
    EXPECT_GT(KeyCapView(QStringLiteral("Alt+`")).sizeHint().width(), KeyCapView(QStringLiteral("`")).sizeHint().width());
}

TEST(KeyCapView, ALegendStaysInsideTheCapsEdge)
{
    // The cap's edge and the rows next to it look the same with a legend as without: a tall mark
    // (the grave accent alone, high on the line; a comma, low) never crosses the edge.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        test::UiScope ui(scheme);
        for (const char* legend : {"`", ",", "Alt+`"}) {
            SCOPED_TRACE(legend);
            KeyCapView cap(QString::fromUtf8(legend)), empty(QString{});
            const QSize size = cap.sizeHint();
            const QImage with = test::grabOnHost(cap, size, 0, Qt::white);
            const QImage without = test::grabOnHost(empty, size, 0, Qt::white);
            for (int x = 0; x < size.width(); ++x) {
                for (const int y : {0, 1, size.height() - 2, size.height() - 1})
                    EXPECT_TRUE(test::near(test::pixel(with, x, y), test::pixel(without, x, y), 8)) << x << "," << y;
            }
        }
    }
}

TEST(SymbolButton, DrawsInTheAppearanceOfTheMomentItPaints)
{
    // Made in light, then the desktop turns dark while it is shown: the symbol goes light.
    test::UiScope ui(ColorScheme::light);
    SymbolButton trash(QStringLiteral("trash"), 14);
    const QSize size = trash.sizeHint();
    const auto darkest = [](const QImage& img) {
        int d = 255;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                d = std::min(d, test::pixel(img, x, y).lightness());
        return d;
    };
    const auto lightest = [](const QImage& img) {
        int l = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                l = std::max(l, test::pixel(img, x, y).lightness());
        return l;
    };
    EXPECT_LT(darkest(test::grabOnHost(trash, size, 0, Qt::white)), 140);
    Appearance::shared().setOverride(ColorScheme::dark);
    EXPECT_GT(lightest(test::grabOnHost(trash, size, 0, Qt::black)), 140);
    EXPECT_EQ(trash.color(), Theme::secondary(ColorScheme::dark));
    // An accent button with text is as wide as its symbol, gap and text.
    SymbolButton add(QStringLiteral("plus.circle.fill"), 12.5, Tone::accent);
    add.setText(QStringLiteral("Add Running App"));
    EXPECT_GT(add.sizeHint().width(), SymbolButton(QStringLiteral("plus.circle.fill"), 12.5).sizeHint().width() + 60);
    EXPECT_EQ(add.color(), Theme::accentInk(ColorScheme::dark));
}

TEST(ThemedLabel, KeepsItsToneInsideAButton)
{
    // A button's children draw with the button's foreground role unless told otherwise; the
    // label draws in its own tone there too.
    test::UiScope ui;
    QPushButton button;
    auto* label = new ThemedLabel(QStringLiteral("MMMMMM"), Typography::system(20, QFont::Bold), Tone::secondary, 1, &button);
    label->move(0, 0);
    label->resize(label->sizeHint());
    const QImage img = test::grab(button, {200, 60});
    int darkest = 255;
    for (int y = 0; y < label->height(); ++y)
        for (int x = 0; x < label->width(); ++x)
            darkest = std::min(darkest, test::pixel(img, x, y).lightness());
    // Secondary ink over the button's face, nowhere near the palette's near-black text.
    EXPECT_GT(darkest, 60);
    EXPECT_EQ(label->foregroundRole(), QPalette::WindowText);
}

TEST(BrandSegmented, SelectionHighlightAndClicks)
{
    test::UiScope ui;
    BrandSegmented seg({{1, QStringLiteral("Short")}, {2, QStringLiteral("Medium")}, {3, QStringLiteral("Long")}}, 9);
    QSignalSpy changed(&seg, &BrandSegmented::selectionChanged);
    const QSize size(300, seg.sizeHint().height());
    QImage img = test::grab(seg, size);
    EXPECT_EQ(seg.selectedIndex(), -1);
    EXPECT_TRUE(seg.highlightRect().isEmpty()); // no match: nothing highlighted
    const auto rects = BrandSegmented::segmentRects(QSizeF(size), 3);
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[0].left(), 3);
    EXPECT_NEAR(rects[1].left() - rects[0].right(), 2, 1e-9);
    EXPECT_NEAR(rects[2].right(), 297, 1e-9);
    EXPECT_NEAR(rects[0].width(), rects[2].width(), 1e-9);
    test::click(seg, rects[1].center().toPoint());
    EXPECT_EQ(seg.selection(), QVariant(2));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0), QVariant(2));
    EXPECT_EQ(seg.highlightRect(), rects[1]);
    img = test::grab(seg, size);
    const QColor mid = test::pixel(img, rects[1].left() + 4, size.height() / 2);
    EXPECT_GT(mid.blue(), 200); // the brand gradient behind the chosen segment
    // Set from outside: quiet.
    seg.setSelection(3);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(seg.highlightRect(), rects[2]);
    test::click(seg, rects[2].center().toPoint()); // already chosen
    EXPECT_EQ(changed.count(), 1);
}

TEST(PaneScaffold, HeaderWithAndWithoutSubtitleAndMascot)
{
    test::UiScope ui;
    GalleryServices fake;
    PaneScaffold bare(fake.services, QStringLiteral("Shortcuts"), QString(), false);
    PaneScaffold full(fake.services, QStringLiteral("Shortcuts"), QStringLiteral("Keys that accept suggestions"), true);
    test::grab(bare, {900, 600});
    test::grab(full, {900, 600});
    EXPECT_EQ(bare.mascot(), nullptr);
    ASSERT_NE(full.mascot(), nullptr);
    EXPECT_EQ(full.mascot()->mascotSize(), 72);
    EXPECT_TRUE(full.mascot()->wags());
    EXPECT_TRUE(bare.subtitleLabel()->isHidden());
    // No subtitle, no gap: the header is the title and its 4 of bottom padding.
    EXPECT_EQ(bare.header()->height(), bare.titleLabel()->height() + 4);
    EXPECT_GT(full.header()->height(), bare.header()->height());
    // The page: at most 680 wide, centred, 28 in from its sides and 26 from the top.
    EXPECT_EQ(bare.page()->width(), 680);
    EXPECT_EQ(bare.page()->x(), (900 - 680) / 2);
    EXPECT_EQ(bare.titleLabel()->mapTo(bare.page(), QPoint(0, 0)), QPoint(28, 26));
    // A narrow window gets the whole width.
    test::grab(bare, {500, 400});
    EXPECT_EQ(bare.page()->width(), 500);
    bare.setSubtitle(QStringLiteral("Now with words"));
    EXPECT_FALSE(bare.subtitleLabel()->isHidden());
}

TEST(SettingRow, TitleAloneIsCentredAgainstTheTile)
{
    test::UiScope ui;
    SettingRow row(QStringLiteral("folder.fill"), Theme::warn(), QStringLiteral("Models"), std::nullopt, nullptr);
    test::grab(row, {500, row.sizeHint().height()});
    EXPECT_TRUE(row.subtitleLabel()->isHidden());
    EXPECT_EQ(row.tile()->geometry().topLeft(), QPoint(16, 12));
    EXPECT_EQ(row.height(), 12 + 32 + 12);
    const int tileMid = row.tile()->geometry().center().y();
    const int titleMid = row.titleLabel()->geometry().center().y();
    EXPECT_LE(std::abs(tileMid - titleMid), 1);
    EXPECT_EQ(row.titleLabel()->x(), 16 + 32 + 14);
    // A subtitle wraps within the row instead of widening it.
    row.setSubtitle(QStringLiteral("A long explanation of where the downloaded models are kept on this computer, "
                                   "which wraps onto a second line when the row is narrow."));
    test::grab(row, {360, row.heightForWidth(360) > 0 ? row.heightForWidth(360) : 120});
    EXPECT_FALSE(row.subtitleLabel()->isHidden());
    EXPECT_LE(row.subtitleLabel()->geometry().right(), 360 - 16);
}

TEST(ToggleRow, TheSwitchFollowsAndReports)
{
    test::UiScope ui;
    ToggleRow row(QStringLiteral("brain.head.profile"), Theme::violet(), QStringLiteral("Learn as I type"), std::nullopt, true);
    QSignalSpy toggled(row.toggle(), &Toggle::toggled);
    EXPECT_TRUE(row.toggle()->isChecked());
    EXPECT_EQ(toggled.count(), 0); // the starting value is not a change
    const QImage on = test::grab(row, {420, 56});
    const QRect t = row.toggle()->geometry();
    EXPECT_TRUE(test::near(test::pixel(on, t.left() + 5, t.center().y()), Theme::indigo(), 3));
    test::click(*row.toggle(), {10, 10});
    EXPECT_FALSE(row.toggle()->isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(row.toggle()->knob(), 0);
    const QImage off = test::grab(row, {420, 56});
    EXPECT_FALSE(test::near(test::pixel(off, t.left() + 5, t.center().y()), Theme::indigo(), 30));
}

TEST(Toggle, TintAndScale)
{
    test::UiScope ui;
    Toggle toggle;
    toggle.setTint(Theme::good());
    toggle.setScale(1.15);
    toggle.setChecked(true);
    // The widget grows with the switch: 38 × 22 at 1.15.
    EXPECT_EQ(toggle.sizeHint(), QSize(44, 26));
    const QImage img = test::grab(toggle, toggle.sizeHint());
    EXPECT_TRUE(test::near(test::pixel(img, 5, 13), Theme::good(), 3));
    // The track reaches across the larger widget: its ends are inked, not clear.
    EXPECT_GT(test::pixel(img, 1, 13).alpha(), 0);
    EXPECT_GT(test::pixel(img, 42, 13).alpha(), 0);
}

} // namespace
} // namespace moxly
