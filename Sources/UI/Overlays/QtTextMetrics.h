#pragma once
// Text measurement by Qt's font engine; the system font is Typography's.
#include "UI/Overlays/TextMetrics.h"

namespace moxly {

class QtTextMetrics final : public TextMetrics {
public:
    static const QtTextMetrics& shared();

    QFont systemFont(double points, QFont::Weight weight = QFont::Normal) const override;
    double ascender(const QFont& font) const override;
    double descender(const QFont& font) const override;
    double width(const QString& text, const QFont& font) const override;
    double pointSize(const QFont& font) const override;
};

} // namespace moxly
