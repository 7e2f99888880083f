#include "UI/Design/Theme.h"

#include "UI/Design/Appearance.h"

#include <algorithm>
#include <cmath>

namespace moxly::Theme {

QColor rgb(qreal red, qreal green, qreal blue) { return QColor::fromRgbF(red, green, blue, 1.0); }

QColor white(qreal level, qreal alpha) { return QColor::fromRgbF(level, level, level, alpha); }

QColor opacity(QColor c, qreal opacity)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QColor mix(const QColor& from, const QColor& to, qreal t)
{
    t = std::clamp<qreal>(t, 0, 1);
    const auto at = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

// Function-local statics: created on first use, safe against concurrent first use.
const QColor& indigo() { static const QColor c = rgb(0.40, 0.36, 0.99); return c; }
const QColor& violet() { static const QColor c = rgb(0.70, 0.40, 0.97); return c; }
const QColor& good() { static const QColor c = rgb(0.20, 0.74, 0.47); return c; }
const QColor& warn() { static const QColor c = rgb(0.98, 0.62, 0.16); return c; }
const QColor& bad() { static const QColor c = rgb(0.96, 0.33, 0.36); return c; }
const QColor& biscuit() { static const QColor c = rgb(0.96, 0.79, 0.56); return c; }
const QColor& bark() { static const QColor c = rgb(0.42, 0.27, 0.19); return c; }
const QColor& bubblegum() { static const QColor c = rgb(1.00, 0.56, 0.69); return c; }

namespace {
bool isDark(ColorScheme s) { return s == ColorScheme::dark; }
// Label colours are the appearance's ink (black or white) at falling opacities.
QColor ink(ColorScheme s, qreal alpha) { return isDark(s) ? white(1, alpha) : white(0, alpha); }
} // namespace

QColor primary(ColorScheme s) { return ink(s, 0.85); }
QColor secondary(ColorScheme s) { return ink(s, isDark(s) ? 0.62 : 0.58); }
QColor tertiary(ColorScheme s) { return ink(s, 0.26); }
QColor quaternary(ColorScheme s) { return ink(s, 0.10); }
QColor windowBackground(ColorScheme s) { return isDark(s) ? QColor(40, 38, 46) : QColor(240, 238, 236); }
QColor textBackground(ColorScheme s) { return isDark(s) ? QColor(30, 29, 34) : QColor(255, 255, 255); }
QColor separator(ColorScheme s) { return ink(s, isDark(s) ? 0.14 : 0.10); }
QColor accent(ColorScheme) { return indigo(); }
QColor accentInk(ColorScheme s) { return isDark(s) ? mix(indigo(), white(1), 0.6) : mix(indigo(), white(0), 0.25); }

namespace {

double linear(double channel) { return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor over(const QColor& top, const QColor& bottom)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a), 1.0);
}

// The surface text reads worst on, the one nearest to it in lightness: the darkest point of the
// light windows' background (under its glows) and the lightest of the dark windows' (a card over
// the glows).
QColor hardestSurface(ColorScheme s) { return isDark(s) ? QColor(0x54, 0x47, 0x4f) : QColor(0xef, 0xdd, 0xdb); }

} // namespace

double contrast(const QColor& ink, const QColor& background)
{
    const double a = luminance(over(ink, background)), b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor legible(const QColor& color, ColorScheme s)
{
    constexpr double required = 4.5;
    const QColor plain = hardestSurface(s);
    const QColor tinted = over(opacity(color, 0.14), plain);
    const QColor toward = isDark(s) ? white(1) : white(0);
    // Hundredths of the way, so the colour moves no further than it must.
    for (int step = 0; step < 100; ++step) {
        const QColor c = mix(color, toward, step / 100.0);
        if (contrast(c, plain) >= required && contrast(c, tinted) >= required)
            return c;
    }
    return toward;
}

QColor primary() { return primary(Appearance::current()); }
QColor secondary() { return secondary(Appearance::current()); }
QColor tertiary() { return tertiary(Appearance::current()); }
QColor quaternary() { return quaternary(Appearance::current()); }
QColor windowBackground() { return windowBackground(Appearance::current()); }
QColor textBackground() { return textBackground(Appearance::current()); }
QColor separator() { return separator(Appearance::current()); }
QColor accent() { return accent(Appearance::current()); }
QColor accentInk() { return accentInk(Appearance::current()); }
QColor legible(const QColor& color) { return legible(color, Appearance::current()); }

} // namespace moxly::Theme
