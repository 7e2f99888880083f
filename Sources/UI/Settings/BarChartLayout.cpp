#include "UI/Settings/BarChartLayout.h"

#include <algorithm>
#include <cmath>

namespace moxly {

QList<int64_t> BarChartLayout::tickValues(int64_t max)
{
    if (max < 1)
        return {0, 1};
    constexpr int64_t intervals = 4;
    int64_t step = 1;
    for (int64_t magnitude = 1;; magnitude *= 10) {
        bool found = false;
        for (const int64_t factor : {1, 2, 5}) {
            step = factor * magnitude;
            if (step * intervals >= max) {
                found = true;
                break;
            }
        }
        if (found || magnitude > INT64_MAX / 100)
            break;
    }
    QList<int64_t> ticks;
    const int64_t count = max / step + (max % step ? 1 : 0);
    for (int64_t i = 0; i <= count; ++i)
        ticks << i * step;
    return ticks;
}

BarChartLayout BarChartLayout::make(const QList<QDate>& days, const QList<int64_t>& values, QSizeF size,
                                    const QFontMetricsF& labels, const QLocale& locale)
{
    BarChartLayout layout;
    const qsizetype n = std::min(days.size(), values.size());
    int64_t max = 0;
    for (qsizetype i = 0; i < n; ++i)
        max = std::max(max, values[i]);
    const QList<int64_t> tickList = tickValues(max);

    qreal labelWidth = 0;
    for (const int64_t v : tickList)
        labelWidth = std::max(labelWidth, labels.horizontalAdvance(locale.toString(v)));
    const qreal labelGap = 6;
    const qreal labelHeight = labels.height();
    // Room above for the top tick's label, which is centred on its line.
    layout.plot = QRectF(0, labelHeight / 2, std::max<qreal>(0, size.width() - labelWidth - labelGap),
                         std::max<qreal>(0, size.height() - labelHeight / 2 - labelHeight - 4));
    const QRectF& plot = layout.plot;

    const qreal top = qreal(tickList.last());
    for (const int64_t v : tickList) {
        Tick tick;
        tick.value = v;
        tick.y = plot.bottom() - plot.height() * (qreal(v) / top);
        tick.label = locale.toString(v);
        tick.labelRect = QRectF(plot.right() + labelGap, tick.y - labelHeight / 2, labelWidth, labelHeight);
        layout.ticks << tick;
    }

    const qreal slot = n > 0 ? plot.width() / qreal(n) : 0;
    for (qsizetype i = 0; i < n; ++i) {
        Bar bar;
        bar.value = std::max<int64_t>(0, values[i]);
        bar.day = days[i];
        const qreal height = plot.height() * (qreal(bar.value) / top);
        const qreal width = slot * barShare;
        bar.rect = QRectF(plot.left() + slot * qreal(i) + (slot - width) / 2, plot.bottom() - height, width, height);
        layout.bars << bar;
        // Counted back from the last bar (today), so that it has a mark of its own.
        if ((n - 1 - i) % markStride == 0) {
            Mark mark;
            mark.x = plot.left() + slot * qreal(i);
            mark.day = days[i];
            mark.label = locale.toString(days[i], QStringLiteral("MMM d"));
            // Centred under its bar, kept within the plot's width.
            const qreal width = labels.horizontalAdvance(mark.label) + 1;
            const qreal left = std::clamp(bar.rect.center().x() - width / 2, plot.left(), std::max(plot.left(), plot.right() - width));
            mark.labelRect = QRectF(left, plot.bottom() + 4, width, labelHeight);
            layout.marks << mark;
        }
    }
    return layout;
}

} // namespace moxly
