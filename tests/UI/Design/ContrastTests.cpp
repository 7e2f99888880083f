// Legibility of the windows' quieter text: the secondary label colour and the plain buttons'
// labels must reach the 4.5:1 contrast of WCAG 2 level AA on every surface they stand on, in
// both appearances. The surfaces are composed from the design's own colours: the window
// background as Aurora paints it (glows and paw prints included, sampled all over a settings
// window), the sidebar's tint over it, a card over it, and the plain button's capsule over each.
#include "UI/Components/Aurora.h"
#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/BrandSegmented.h"
#include "UI/Components/Card.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Theme.h"
#include "UI/Settings/Pill.h"
#include "UI/Support/UiProbe.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace moxly {
namespace {

double linear(double channel) { return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// Contrast of a colour (possibly translucent) drawn over an opaque background.
double contrast(const QColor& ink, const QColor& background)
{
    const double a = luminance(test::over(ink, background)), b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The opaque colours a piece of text can stand on, over every sampled point of the window's
// background: the background itself, the sidebar's tint on it and a card on it.
std::vector<QColor> surfaces(ColorScheme scheme)
{
    QImage aurora(900, 660, QImage::Format_ARGB32);
    aurora.fill(Qt::black);
    {
        QPainter p(&aurora);
        p.setRenderHint(QPainter::Antialiasing);
        Aurora::paint(p, aurora.size(), scheme);
    }
    const QColor sidebar = Theme::opacity(Theme::biscuit(), 0.08);
    const QColor card = Card::look(scheme).fill;
    std::vector<QColor> out;
    for (int y = 0; y < aurora.height(); y += 3) {
        for (int x = 0; x < aurora.width(); x += 3) {
            const QColor ground = aurora.pixelColor(x, y);
            out.push_back(ground);
            out.push_back(test::over(sidebar, ground));
            out.push_back(test::over(card, ground));
        }
    }
    return out;
}

TEST(Contrast, SecondaryTextAndPlainButtonsReadOnEverySurface)
{
    constexpr double required = 4.5;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        double secondary = 100, button = 100, primary = 100;
        for (const QColor& surface : surfaces(scheme)) {
            secondary = std::min(secondary, contrast(Theme::secondary(scheme), surface));
            primary = std::min(primary, contrast(Theme::primary(scheme), surface));
            const QColor capsule = test::over(BrandButton::plainFill(scheme), surface);
            button = std::min(button, contrast(BrandButton::ink(false, scheme), capsule));
        }
        EXPECT_GE(secondary, required);
        EXPECT_GE(button, required);
        EXPECT_GE(primary, required);
        // The secondary tone is still quieter than the primary one.
        EXPECT_LT(Theme::secondary(scheme).alpha(), Theme::primary(scheme).alpha());
    }
}

// Every other text the windows draw in a colour of its own: the status capsules and pills in
// their colour on its 0.14 tint, the quieter label tones, and status lines in a status colour.
// Small text needs 4.5:1 wherever it stands.
TEST(Contrast, StatusCapsulesPillsAndQuietTextReadOnEverySurface)
{
    struct Pair {
        const char* name;
        std::function<QColor(ColorScheme)> ink;
        std::function<QColor(ColorScheme)> fill; // drawn under the text over the surface, or none
    };
    const auto badge = [](Badge::Kind kind) {
        return Pair{"", [kind](ColorScheme s) { return Badge::textColor(kind, s); },
                    [kind](ColorScheme s) { return Theme::opacity(Badge::color(kind, s), 0.14); }};
    };
    const auto pill = [](const QColor& tint) {
        return Pair{"", [tint](ColorScheme s) { return Pill::textColor(tint, s); },
                    [tint](ColorScheme) { return Theme::opacity(tint, 0.14); }};
    };
    const auto tone = [](Tone t) {
        return [t](ColorScheme s) {
            Appearance::shared().setOverride(s);
            return ThemedLabel::toneColor(t);
        };
    };
    const auto none = [](ColorScheme) { return QColor(Qt::transparent); };
    std::vector<Pair> pairs = {
        badge(Badge::Kind::good), badge(Badge::Kind::warn), badge(Badge::Kind::bad), badge(Badge::Kind::neutral),
        pill(Theme::good()), pill(Theme::white(0.5)),
        {"tertiary label (licence lines, footnotes)", tone(Tone::tertiary), none},
        {"accent label", tone(Tone::accent), none},
        {"good status line", tone(Tone::good), none},
        {"warn status line", tone(Tone::warn), none},
        {"bad status line", tone(Tone::bad), none},
        {"unselected segment", [](ColorScheme s) { return BrandSegmented::titleColor(false, s); },
         [](ColorScheme s) { return Theme::opacity(Theme::primary(s), 0.07); }},
    };
    const char* names[] = {"good badge", "warn badge", "bad badge", "neutral badge", "good pill", "licence pill"};
    for (size_t i = 0; i < std::size(names); ++i)
        pairs[i].name = names[i];

    constexpr double required = 4.5;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        const std::vector<QColor> grounds = surfaces(scheme);
        for (const Pair& pair : pairs) {
            const QColor ink = pair.ink(scheme), fill = pair.fill(scheme);
            double worst = 100;
            for (const QColor& surface : grounds)
                worst = std::min(worst, contrast(ink, test::over(fill, surface)));
            EXPECT_GE(worst, required) << pair.name << " in " << ink.name().toStdString();
        }
    }
    Appearance::shared().setOverride(std::nullopt);
}

} // namespace
} // namespace moxly
