#pragma once
// A font size as a toolkit writes it among a text's attributes on the accessibility bus, in the
// layer's points (logical pixels, 1/96 inch).
//
// Sizes written with a unit ("10pt", "13px") are taken at their word. A bare number is a
// typographic point (1/72 inch) as the bus specifies, except where a toolkit writes pixels:
// GTK 4 takes a widget's font from its style, where sizes are kept in pixels, and writes that
// pixel size cut to a whole number ("14" for the 14.67 pixels of an 11-point font). Such a cut
// size is read as the whole point size that gives it, when one does (people choose fonts in whole
// points), else as the number itself.
#include <QString>

namespace moxly::AtspiFontSize {

enum class BareNumber { Points, CutPixels };

// The size in logical pixels, a finite number; 0 when `written` is no positive size or one no
// number of pixels holds.
double logicalPixels(const QString& written, BareNumber bare);

} // namespace moxly::AtspiFontSize
