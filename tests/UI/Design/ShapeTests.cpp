#include "UI/Design/Shadow.h"
#include "UI/Design/Shapes.h"
#include "UI/Support/UiProbe.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(Shapes, ContinuousCornersCapsulesAndInsideStrokes)
{
    const QRectF r(0, 0, 200, 100);
    const auto rounded = Shapes::roundedRect(r, 22);
    EXPECT_TRUE(rounded.contains(QPointF(100, 50)));
    EXPECT_TRUE(rounded.contains(QPointF(100, 0.5)));      // straight edges reach the sides
    EXPECT_FALSE(rounded.contains(QPointF(3, 3)));         // corners are cut
    EXPECT_TRUE(rounded.contains(QPointF(12, 12)));        // …no deeper than a 22 arc would cut
    EXPECT_EQ(rounded.boundingRect(), r);
    // A radius of half the height or more is a capsule: round ends.
    const auto capsule = Shapes::roundedRect(r, 80);
    EXPECT_FALSE(capsule.contains(QPointF(8, 8)));
    EXPECT_TRUE(capsule.contains(QPointF(50, 2)));
    EXPECT_TRUE(capsule.contains(QPointF(1, 50)));

    // An inside stroke stays inside the rectangle.
    QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        Shapes::strokeRoundedRectInside(p, QRectF(5, 5, 30, 20), 6, Qt::black, 1.5);
    }
    EXPECT_EQ(test::inkBounds(img, Qt::transparent, 0), QRect(5, 5, 30, 20));
}

TEST(Shadow, BlursOutsideTheShapeAndIsCached)
{
    Shadow::clearCache();
    const ShadowStyle style{QColor(0, 0, 0, 200), 12, {0, 5}};
    QImage img(200, 160, QImage::Format_ARGB32_Premultiplied);
    auto draw = [&] {
        img.fill(Qt::white);
        QPainter p(&img);
        Shadow::paintRoundedRect(p, QRectF(40, 40, 120, 60), 22, style);
    };
    draw();
    EXPECT_EQ(Shadow::cacheCount(), 1);
    draw();
    EXPECT_EQ(Shadow::cacheCount(), 1); // same size, radius, blur and colour: the cached picture
    // Knocked out inside; darkest just below the shape, fading with distance; nothing far away.
    EXPECT_EQ(test::pixel(img, 100, 70), QColor(Qt::white));
    const int below1 = test::pixel(img, 100, 102).red(), below2 = test::pixel(img, 100, 112).red();
    EXPECT_LT(below1, 235);
    EXPECT_LT(below1, below2);
    EXPECT_LT(below2, 255);
    EXPECT_EQ(test::pixel(img, 100, 150), QColor(Qt::white));
    EXPECT_LT(test::pixel(img, 100, 102).red(), test::pixel(img, 100, 38).red()); // offset down
    // Another colour is another picture.
    img.fill(Qt::white);
    QPainter p(&img);
    Shadow::paintRoundedRect(p, QRectF(40, 40, 120, 60), 22, {QColor(255, 0, 0, 200), 12, {0, 5}});
    EXPECT_EQ(Shadow::cacheCount(), 2);
}

} // namespace
} // namespace moxly
