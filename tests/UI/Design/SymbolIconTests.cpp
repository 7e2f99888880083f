#include "UI/Design/SymbolIcon.h"
#include "UI/Support/UiProbe.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace moxly {
namespace {

// Every symbol the windows name.
const char* const windowSymbols[] = {
    "accessibility", "app.badge.checkmark.fill", "apple.intelligence", "arrow.clockwise", "arrow.down.circle.fill",
    "arrow.right.to.line", "arrow.right.to.line.compact", "arrow.triangle.2.circlepath", "arrow.up.forward.app",
    "bolt.fill", "brain.head.profile", "brain.head.profile.fill", "camera.viewfinder", "character.cursor.ibeam",
    "chart.bar.xaxis", "checkmark", "checkmark.circle.fill", "checkmark.seal.fill", "chevron.right", "circle",
    "circle.lefthalf.filled", "clock.fill", "cpu.fill", "doc.on.clipboard.fill", "doc.text.fill", "ellipsis", "escape",
    "exclamationmark.bubble.fill", "exclamationmark.triangle.fill", "eye.fill", "folder", "folder.fill",
    "gearshape.fill", "globe", "hand.tap.fill", "hare.fill", "hourglass", "icloud.slash", "info.circle.fill",
    "keyboard", "keyboard.fill", "lock.doc.fill", "lock.fill", "lock.shield.fill", "menubar.rectangle",
    "minus.circle.fill", "number", "pawprint.fill", "person.text.rectangle.fill", "plus.circle.fill", "power",
    "rectangle.dashed.badge.record", "sparkles", "speedometer", "square.grid.2x2.fill", "sum", "text.badge.checkmark",
    "text.bubble.fill", "text.cursor", "text.insert", "text.viewfinder", "text.word.spacing", "textformat.abc",
    "textformat.abc.dottedunderline", "timer", "trash", "wand.and.stars", "xmark"};

TEST(SymbolIcon, EverySymbolDrawsInItsTint)
{
    for (const char* name : windowSymbols)
        EXPECT_TRUE(SymbolIcon::exists(QString::fromLatin1(name))) << name;
    const QColor tint(200, 40, 90);
    for (const QString& name : SymbolIcon::names()) {
        SCOPED_TRACE(name.toStdString());
        const QImage img = SymbolIcon::image(name, 24, tint);
        ASSERT_EQ(img.size(), QSize(24, 24));
        int inked = 0, solid = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor c = test::pixel(img, x, y);
                if (c.alpha() == 0)
                    continue;
                ++inked;
                if (c.alpha() == 255) {
                    ++solid;
                    EXPECT_TRUE(test::near(c, tint, 1)) << x << "," << y;
                }
            }
        // Ink, but not a filled square: a drawing.
        EXPECT_GT(solid, 8);
        EXPECT_LT(inked, 24 * 24 * 9 / 10);
    }
}

TEST(SymbolIcon, GradientBrushAndUnknownNames)
{
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        QLinearGradient g(0, 0, 40, 0);
        g.setColorAt(0, Qt::red);
        g.setColorAt(1, Qt::blue);
        SymbolIcon::paint(p, QRectF(0, 0, 40, 40), QStringLiteral("checkmark.circle.fill"), g);
        SymbolIcon::paint(p, QRectF(0, 0, 40, 40), QStringLiteral("no.such.symbol"), Qt::green);
    }
    // The disc's left side is reddish, the right bluish; the unknown symbol added nothing.
    EXPECT_GT(test::pixel(img, 6, 20).red(), test::pixel(img, 6, 20).blue());
    EXPECT_GT(test::pixel(img, 34, 20).blue(), test::pixel(img, 34, 20).red());
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(test::pixel(img, x, 20).green(), 0);
    EXPECT_FALSE(SymbolIcon::exists(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(SymbolIcon::image(QStringLiteral("no.such.symbol"), 16, Qt::black).isNull());
}

} // namespace
} // namespace moxly
