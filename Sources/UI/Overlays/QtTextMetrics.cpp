#include "UI/Overlays/QtTextMetrics.h"

#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

namespace moxly {

const QtTextMetrics& QtTextMetrics::shared()
{
    static const QtTextMetrics metrics;
    return metrics;
}

QFont QtTextMetrics::systemFont(double points, QFont::Weight weight) const { return Typography::system(points, weight); }

double QtTextMetrics::ascender(const QFont& font) const { return QFontMetricsF(font).ascent(); }

double QtTextMetrics::descender(const QFont& font) const { return -QFontMetricsF(font).descent(); }

double QtTextMetrics::width(const QString& text, const QFont& font) const
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double QtTextMetrics::pointSize(const QFont& font) const
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // Qt points follow the screen's logical DPI, as Typography::make converts them.
    qreal dpi = 96;
    if (qGuiApp && QGuiApplication::primaryScreen())
        dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    return font.pointSizeF() * dpi / 72.0;
}

} // namespace moxly
