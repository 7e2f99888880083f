#include "Platform/Linux/AtspiFontSize.h"
#include <cmath>

namespace moxly::AtspiFontSize {

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;

// The size of `pixels` cut to a whole number: the pixels of the whole point size that gives it,
// else the number.
double uncut(double pixels)
{
    if (pixels != std::floor(pixels))
        return pixels;
    // At most one whole point size falls in [pixels, pixels + 1): a point is 1.33 pixels.
    const double points = std::ceil(pixels * 0.75);
    const double candidate = points * kPixelsPerPoint;
    return candidate < pixels + 1 ? candidate : pixels;
}

double writtenPixels(const QString& written, BareNumber bare)
{
    QString value = written.trimmed();
    enum { Bare, Pt, Px } unit = Bare;
    if (value.endsWith(QLatin1String("pt"))) {
        value.chop(2);
        unit = Pt;
    } else if (value.endsWith(QLatin1String("px"))) {
        value.chop(2);
        unit = Px;
    }
    bool ok = false;
    const double size = value.trimmed().toDouble(&ok);
    if (!ok || !(size > 0) || !std::isfinite(size))
        return 0;
    switch (unit) {
    case Pt:
        return size * kPixelsPerPoint;
    case Px:
        return size;
    case Bare:
        break;
    }
    return bare == BareNumber::CutPixels ? uncut(size) : size * kPixelsPerPoint;
}

} // namespace

double logicalPixels(const QString& written, BareNumber bare)
{
    // A size in range as written can leave it in pixels ("1.4e308" points).
    const double pixels = writtenPixels(written, bare);
    return std::isfinite(pixels) ? pixels : 0;
}

} // namespace moxly::AtspiFontSize
