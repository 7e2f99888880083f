// Legibility of the windows' quieter text: the secondary label colour and the plain buttons'
// labels must reach the 4.5:1 contrast of WCAG 2 level AA on every surface they stand on, in
// both appearances. The surfaces are composed from the design's own colours: the window
// background as Aurora paints it (glows and paw prints included, sampled all over a settings
// window), the sidebar's tint over it, a card over it, and the plain button's capsule over each.
#include "UI/Components/Aurora.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Design/Theme.h"
#include "UI/Support/UiProbe.h"

#include <QImage>
#include <QPainter>
#include <cmath>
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

} // namespace
} // namespace moxly
