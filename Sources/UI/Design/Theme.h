#pragma once
// The palette of the application's windows.
//
// Eight named brand colours (sRGB, opaque, the same in both appearances: views pick other
// opacities or base colours for dark instead), and the adaptive colours that follow the
// appearance: label colours, window and text backgrounds, separator and accent. The overlays,
// the shortcut recorder and the tray use these too.
//
//     painter.setPen(Theme::secondary());                 // the current appearance
//     painter.setBrush(Theme::opacity(Theme::biscuit(), 0.55));
//     Theme::primary(ColorScheme::dark)                    // a fixed appearance
#include <QColor>

namespace moxly {

enum class ColorScheme { light, dark };

namespace Theme {

// MARK: Brand colours (created once, thread-safe)
const QColor& indigo();     // (0.40, 0.36, 0.99) main accent
const QColor& violet();     // (0.70, 0.40, 0.97) second accent
const QColor& good();       // (0.20, 0.74, 0.47)
const QColor& warn();       // (0.98, 0.62, 0.16)
const QColor& bad();        // (0.96, 0.33, 0.36)
const QColor& biscuit();    // (0.96, 0.79, 0.56) warm glow, light card border, section paw
const QColor& bark();       // (0.42, 0.27, 0.19) paws, mascot and light card shadows
const QColor& bubblegum();  // (1.00, 0.56, 0.69) pink glow

// MARK: Adaptive colours of a given appearance
QColor primary(ColorScheme scheme);      // label text: near black in light, near white in dark
QColor secondary(ColorScheme scheme);
QColor tertiary(ColorScheme scheme);
QColor quaternary(ColorScheme scheme);
QColor windowBackground(ColorScheme scheme);
QColor textBackground(ColorScheme scheme);
QColor separator(ColorScheme scheme);
QColor accent(ColorScheme scheme);        // indigo in both
// Indigo as the colour of text and symbols (plain buttons, links): darker in light, lighter in
// dark, so that it reads at 4.5:1 or more on the windows' backgrounds, cards and its own 0.13 tint.
QColor accentInk(ColorScheme scheme);

// A colour as the colour of text and symbols in an appearance: mixed toward black in light and
// toward white in dark by the least share that makes it read at 4.5:1 (WCAG 2, level AA) on every
// surface of the windows, plain or under the colour's own 0.14 tint; hue kept, and a colour that
// reads already is returned as it is.
QColor legible(const QColor& color, ColorScheme scheme);
// The contrast ratio of WCAG 2 of a colour (possibly translucent) drawn over an opaque background.
double contrast(const QColor& ink, const QColor& background);

// The same for the application's current appearance (Appearance::current()).
QColor primary();
QColor secondary();
QColor tertiary();
QColor quaternary();
QColor windowBackground();
QColor textBackground();
QColor separator();
QColor accent();
QColor accentInk();
QColor legible(const QColor& color);

// c with its alpha multiplied by opacity (0…1).
QColor opacity(QColor c, qreal opacity);
// The colour t of the way from `from` to `to` (each channel and alpha; t clamped to 0…1).
QColor mix(const QColor& from, const QColor& to, qreal t);
// An opaque sRGB colour from 0…1 components (for the few one-off colours of the windows).
QColor rgb(qreal red, qreal green, qreal blue);
// Grey of the given white level (0…1), opaque unless told.
QColor white(qreal level, qreal alpha = 1);

} // namespace Theme
} // namespace moxly
