#pragma once
// Where the Statistics pane's bar chart draws everything, as plain geometry: one bar per value
// by its index (so a day of 23 or 25 hours is as wide as any other), a value axis on the trailing
// side with round tick values, and date marks every 7 bars back from the last (today), labelled
// "MMM d" centred under their bars.
//
//     const auto layout = BarChartLayout::make(days, words, size(), QFontMetricsF(font), QLocale());
//     for (const auto& bar : layout.bars) painter.drawRoundedRect(bar.rect, 4, 4);
#include <QDate>
#include <QFontMetricsF>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <cstdint>

namespace moxly {

struct BarChartLayout {
    static constexpr int markStride = 7;
    static constexpr qreal barShare = 0.62; // of each bar's slot

    struct Bar {
        QRectF rect; // empty (zero height) for a value of 0
        int64_t value = 0;
        QDate day;
    };
    struct Tick {
        qreal y = 0; // the grid line
        int64_t value = 0;
        QString label;
        QRectF labelRect;
    };
    struct Mark {
        qreal x = 0; // the grid line, at the leading edge of its bar's slot
        QDate day;
        QString label;
        QRectF labelRect;
    };

    QRectF plot;
    QList<Bar> bars;
    QList<Tick> ticks;
    QList<Mark> marks;

    // days and values pair up by index (the shorter list counts).
    static BarChartLayout make(const QList<QDate>& days, const QList<int64_t>& values, QSizeF size,
                               const QFontMetricsF& labels, const QLocale& locale);
    // Round tick values from 0 to at least max: a step of 1, 2 or 5 times a power of ten (at least
    // 1) giving at most 4 intervals; 0 and 1 when max is below 1.
    static QList<int64_t> tickValues(int64_t max);
};

} // namespace moxly
