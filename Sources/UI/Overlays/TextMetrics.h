#pragma once
// How the overlays measure text, behind an interface so their layouts are pure functions that
// tests run with a fixed-advance font. Sizes are design points (one point is one logical pixel).
#include <QFont>
#include <QString>

namespace moxly {

class TextMetrics {
public:
    virtual ~TextMetrics() = default;

    // The system font at a size in design points.
    virtual QFont systemFont(double points, QFont::Weight weight = QFont::Normal) const = 0;
    // Height above the baseline.
    virtual double ascender(const QFont& font) const = 0;
    // Depth below the baseline, as a negative number (ascender − descender is the line's height).
    virtual double descender(const QFont& font) const = 0;
    // Advance width of the text.
    virtual double width(const QString& text, const QFont& font) const = 0;
    // The font's size in design points.
    virtual double pointSize(const QFont& font) const = 0;
};

} // namespace moxly
