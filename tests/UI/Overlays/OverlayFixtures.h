#pragma once
// Fixtures of the overlay tests: a font whose every character is half its size wide, one screen
// with a dock and a menu bar, and the services of the panels over the gallery's fakes.
#include "Platform/Screens.h"
#include "Support/TextUtil.h"
#include "UI/Gallery/FixedScreens.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Overlays/OverlayServices.h"
#include "UI/Overlays/TextMetrics.h"

#include <QRectF>

namespace moxly::test {

// Every character advances 0.5 × the size; ascender 0.75 × and descender −0.25 × the size (exact
// in binary, so rounding up is not thrown by a last bit).
class FixedAdvanceMetrics final : public TextMetrics {
public:
    QFont systemFont(double points, QFont::Weight weight = QFont::Normal) const override
    {
        QFont f;
        f.setPointSizeF(points);
        f.setWeight(weight);
        return f;
    }
    double ascender(const QFont& f) const override { return 0.75 * f.pointSizeF(); }
    double descender(const QFont& f) const override { return -0.25 * f.pointSizeF(); }
    double width(const QString& text, const QFont& f) const override
    {
        return 0.5 * f.pointSizeF() * double(TextUtil::characterCount(text));
    }
    double pointSize(const QFont& f) const override { return f.pointSizeF(); }
};

// 1000 × 800 with a 40-point dock below and a 25-point menu bar above: visible y 40…775.
inline ScreenInfo desk() { return {QRectF(0, 0, 1000, 800), QRectF(0, 40, 1000, 735)}; }

inline QFont pointFont(double points)
{
    QFont f;
    f.setPointSizeF(points);
    return f;
}

// The panels' services over fakes: virtual clock, in-memory settings, fixed screens.
struct OverlayEnv {
    GalleryServices fake;
    FixedScreens screens{{desk()}};
    FixedAdvanceMetrics metrics;

    OverlayServices services(const TextMetrics* measure = nullptr)
    {
        return {&fake.clock, &fake.settings(), &screens, measure ? measure : &metrics, {}};
    }
};

} // namespace moxly::test
