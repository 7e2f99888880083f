#include "UI/Design/Appearance.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Support/UiProbe.h"

#include <QApplication>
#include <QDBusVariant>
#include <QFontInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(Theme, BrandColoursInEightBits)
{
    struct Row {
        const char* name;
        QColor colour;
        int r, g, b;
    };
    const Row rows[] = {
        {"indigo", Theme::indigo(), 102, 92, 252},    {"violet", Theme::violet(), 179, 102, 247},
        {"good", Theme::good(), 51, 189, 120},        {"warn", Theme::warn(), 250, 158, 41},
        {"bad", Theme::bad(), 245, 84, 92},           {"biscuit", Theme::biscuit(), 245, 201, 143},
        {"bark", Theme::bark(), 107, 69, 48},         {"bubblegum", Theme::bubblegum(), 255, 143, 176},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.colour.red(), row.r);
        EXPECT_EQ(row.colour.green(), row.g);
        EXPECT_EQ(row.colour.blue(), row.b);
        EXPECT_EQ(row.colour.alpha(), 255);
    }
    EXPECT_EQ(&Theme::indigo(), &Theme::indigo()); // created once
}

TEST(Theme, LabelColoursFollowTheAppearance)
{
    // Dark ink in light, light ink in dark, each tone fainter than the one before.
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const bool dark = scheme == ColorScheme::dark;
        const QColor tones[] = {Theme::primary(scheme), Theme::secondary(scheme), Theme::tertiary(scheme), Theme::quaternary(scheme)};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tones[i].lightness() > 128, dark);
            if (i > 0) {
                EXPECT_LT(tones[i].alpha(), tones[i - 1].alpha());
            }
        }
        EXPECT_EQ(Theme::windowBackground(scheme).lightness() < 128, dark);
        EXPECT_EQ(Theme::accent(scheme), Theme::indigo());
    }
    test::UiScope dark(ColorScheme::dark);
    EXPECT_EQ(Theme::secondary(), Theme::secondary(ColorScheme::dark));
}

TEST(Appearance, PortalValuesAndPaletteLightness)
{
    using S = std::optional<ColorScheme>;
    const QVariant nested = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
    EXPECT_EQ(Appearance::fromPortalValue(nested), S(ColorScheme::dark));
    EXPECT_EQ(Appearance::fromPortalValue(QVariant(2u)), S(ColorScheme::light));
    EXPECT_EQ(Appearance::fromPortalValue(QVariant(0u)), S());        // no preference: the palette decides
    EXPECT_EQ(Appearance::fromPortalValue(QVariant(7u)), S());
    EXPECT_EQ(Appearance::fromPortalValue(QVariant(QStringLiteral("dark"))), S());
    EXPECT_EQ(Appearance::fromPalette(Appearance::paletteFor(ColorScheme::dark)), ColorScheme::dark);
    EXPECT_EQ(Appearance::fromPalette(Appearance::paletteFor(ColorScheme::light)), ColorScheme::light);
}

TEST(Appearance, OverrideInstallsAMatchingPaletteAndAnnouncesOnce)
{
    auto& a = Appearance::shared();
    a.setOverride(ColorScheme::light);
    QSignalSpy changed(&a, &Appearance::changed);
    a.setOverride(ColorScheme::dark);
    a.setOverride(ColorScheme::dark);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<ColorScheme>(), ColorScheme::dark);
    EXPECT_EQ(Appearance::current(), ColorScheme::dark);
    EXPECT_EQ(Appearance::fromPalette(QApplication::palette()), ColorScheme::dark);
    a.setOverride(ColorScheme::light);
    EXPECT_EQ(Appearance::fromPalette(QApplication::palette()), ColorScheme::light);
    a.setOverride(std::nullopt);
}

TEST(Typography, EveryFontIsInstalled)
{
    for (const auto& r : Typography::missing())
        ADD_FAILURE() << "font " << r.name.toStdString() << " is missing: install the package " << r.package.toStdString()
                      << " (scripts/deps.sh)";
}

TEST(Typography, FamiliesAndSizesInDesignPoints)
{
    Typography::install();
    EXPECT_EQ(QFontInfo(Typography::system(13)).family(), QStringLiteral("Inter"));
    EXPECT_EQ(QFontInfo(Typography::rounded(13, QFont::Black)).family(), QStringLiteral("Comfortaa"));
    EXPECT_EQ(Typography::rounded(32, QFont::Black).weight(), QFont::Bold); // heavy is the family's boldest
    EXPECT_EQ(QFontInfo(Typography::mono(12)).family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Inter"));
    const std::pair<TextStyle, int> sizes[] = {
        {TextStyle::title2, 17}, {TextStyle::title3, 15}, {TextStyle::body, 13}, {TextStyle::callout, 12}, {TextStyle::caption, 10}};
    for (const auto& [style, px] : sizes) {
        EXPECT_EQ(Typography::size(style), px);
        EXPECT_EQ(QFontInfo(Typography::style(style)).pixelSize(), px); // one point is one pixel
    }
}

} // namespace
} // namespace moxly
