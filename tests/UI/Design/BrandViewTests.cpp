#include "UI/Components/Aurora.h"
#include "UI/Components/BrandMark.h"
#include "UI/Components/Mascot.h"
#include "UI/Components/PawPattern.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Support/UiProbe.h"

#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(PawPattern, LayoutOfAGrid)
{
    const auto paws = pawLayout(600, 400);
    ASSERT_EQ(paws.size(), 30u);
    std::vector<int> rows;
    for (const auto& p : paws)
        if (rows.empty() || rows.back() != p.y)
            rows.push_back(p.y);
    EXPECT_EQ(rows, (std::vector<int>{40, 133, 226, 319, 412, 505}));
    std::vector<int> even, odd;
    for (const auto& p : paws) {
        if (p.y == 40)
            even.push_back(p.x);
        if (p.y == 133)
            odd.push_back(p.x);
    }
    EXPECT_EQ(even, (std::vector<int>{40, 190, 340, 490, 640}));
    EXPECT_EQ(odd, (std::vector<int>{115, 265, 415, 565, 715}));
    auto angleAt = [&](int x, int y) {
        for (const auto& p : paws)
            if (p.x == x && p.y == y)
                return p.angle;
        return 999.0;
    };
    EXPECT_DOUBLE_EQ(angleAt(40, 40), -15);
    EXPECT_DOUBLE_EQ(angleAt(640, 40), -45);
    EXPECT_DOUBLE_EQ(angleAt(115, 133), -28.5);
    for (const auto& p : pawLayout(2000, 1500)) {
        EXPECT_GE(p.angle, -45);
        EXPECT_LE(p.angle, 44.75);
    }
    EXPECT_EQ(pawLayout(600, 400), pawLayout(600, 400)); // nothing random
    // Rows need y = 40 < H + 150.
    EXPECT_TRUE(pawLayout(600, -110).empty());
    EXPECT_TRUE(pawLayout(600, -200).empty());
    EXPECT_EQ(pawLayout(0, -109).size(), 1u); // one row of one paw: x = 40 < 0 + 150
}

TEST(Aurora, BaseColoursAndGlows)
{
    for (auto [scheme, base] : {std::pair{ColorScheme::dark, QColor(38, 29, 51)}, std::pair{ColorScheme::light, QColor(255, 248, 236)}}) {
        test::UiScope ui(scheme);
        Aurora aurora;
        const QImage img = test::grab(aurora, {900, 660});
        EXPECT_EQ(test::pixel(img, 5, 655), base) << (scheme == ColorScheme::dark ? "dark" : "light");
        // The biscuit glow warms the top-leading corner, the violet one the top-trailing.
        EXPECT_NE(test::pixel(img, 2, 2), base);
        EXPECT_GT(test::pixel(img, 897, 2).blue(), base.blue() - (scheme == ColorScheme::light ? 20 : 0));
        // A paw at (40, 40): its pad tints the background a little; between paws it is clear.
        EXPECT_NE(test::pixel(img, 40, 45), test::pixel(img, 40, 70));
    }
}

TEST(Mascot, HopsAndComesBackWithoutRockingWhenNotWagging)
{
    test::UiScope ui;
    GalleryServices fake;
    Mascot mascot(fake.services, 72, false);
    test::grab(mascot, {72, 72});
    EXPECT_EQ(mascot.rotation(), 0);
    EXPECT_FALSE(mascot.showsAppIcon());
    test::click(mascot, {36, 36});
    EXPECT_DOUBLE_EQ(mascot.lift(), 8.64);
    EXPECT_EQ(mascot.rotation(), 0);
    fake.clock.advance(219);
    EXPECT_DOUBLE_EQ(mascot.lift(), 8.64);
    fake.clock.advance(1);
    EXPECT_EQ(mascot.lift(), 0);
    EXPECT_EQ(mascot.rotation(), 0);
    // A press that ends outside is no click.
    test::press(mascot, {36, 36});
    test::release(mascot, {200, 200});
    EXPECT_EQ(mascot.lift(), 0);
}

TEST(Mascot, RocksWhenWaggingAndHopsAllTheSame)
{
    test::UiScope ui;
    GalleryServices fake;
    Mascot mascot(fake.services, 100, true);
    test::grab(mascot, {100, 100});
    EXPECT_EQ(mascot.rotation(), -2.5); // the loop is frozen at its start in tests
    mascot.hop();
    EXPECT_DOUBLE_EQ(mascot.lift(), 12);
    fake.clock.advance(220);
    EXPECT_EQ(mascot.lift(), 0);
}

TEST(Mascot, ApplicationIconStandsInForAMissingPicture)
{
    test::UiScope ui;
    GalleryServices withMascot, withoutMascot;
    withoutMascot.assets.remove(QStringLiteral("Mascot"));
    Mascot a(withMascot.services, 72, true), b(withoutMascot.services, 72, true);
    const QImage dog = test::grabOnHost(a, {72, 72}, 30, Qt::white);
    const QImage icon = test::grabOnHost(b, {72, 72}, 30, Qt::white);
    EXPECT_FALSE(a.showsAppIcon());
    EXPECT_TRUE(b.showsAppIcon());
    EXPECT_NE(dog, icon);
    // Both fill their frame, with a shadow reaching below it.
    for (const QImage* img : {&dog, &icon}) {
        const QRect ink = test::inkBounds(*img, Qt::white, 4);
        EXPECT_GE(ink.bottom(), 30 + 72);
        EXPECT_LE(ink.top(), 30 + 20);
    }
    // Clicks hop the stand-in too.
    b.hop();
    EXPECT_DOUBLE_EQ(b.lift(), 8.64);
}

TEST(BrandMark, IconWithAGlowBelow)
{
    test::UiScope ui;
    GalleryServices fake;
    BrandMark mark(fake.services, 96);
    const QImage img = test::grabOnHost(mark, {96, 96}, 40, Qt::white);
    const QColor glow = test::pixel(img, 40 + 48, 40 + 96 + 12);
    EXPECT_NE(glow, QColor(Qt::white));
    EXPECT_GT(glow.blue(), glow.green()); // indigo
    EXPECT_EQ(test::pixel(img, 2, 2), QColor(Qt::white));
}

} // namespace
} // namespace moxly
