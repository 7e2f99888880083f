#include "UI/Design/SymbolIcon.h"
#include "UI/Support/UiProbe.h"

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace moxly {
namespace {

// Every name of the symbol's shape ("doc.on.clipboard", "square.grid.2x2.fill") that a source file
// writes out, but for the other dotted names the program uses: file names, application ids in
// reverse-domain form, its own queue and file names, web hosts and versions.
QStringList namedSymbols()
{
    static const QRegularExpression literal(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)+)\""));
    static const QRegularExpression other(QStringLiteral(
        "\\.(svg|json|txt|list|desktop|so|log|sock|traineddata|weight|safetensors)$"
        "|^(com|org|net|io|ai|app|dev|one|company|moxly|qt)\\."
        "|example|^v[0-9]+(\\.[0-9]+)+$"));
    QSet<QString> names;
    QDirIterator files(QStringLiteral(MOXLY_SOURCE_DIR "/Sources"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& m : literal.globalMatch(text)) {
            if (!other.match(m.captured(1)).hasMatch())
                names.insert(m.captured(1));
        }
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

TEST(SymbolIcon, EverySymbolTheProgramNamesIsThere)
{
    const QStringList names = namedSymbols();
    // The sources were found and read: the windows name dozens of symbols.
    ASSERT_GT(names.size(), 60);
    for (const QString& name : names) {
        EXPECT_TRUE(SymbolIcon::exists(name)) << name.toStdString();
        EXPECT_FALSE(SymbolIcon::image(name, 24, Qt::black).isNull()) << name.toStdString();
    }
}

TEST(SymbolIcon, EverySymbolDrawsInItsTint)
{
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
