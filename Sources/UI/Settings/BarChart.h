#pragma once
// The Statistics pane's chart of accepted words per day: rounded bars (radius 4) filled from
// indigo at the top-leading corner to violet at the bottom-trailing one, faint grid lines at the
// value ticks and the weekly date marks, labels in the secondary colour. 190 high.
#include "UI/Settings/BarChartLayout.h"

#include <QWidget>

namespace moxly {

class BarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 190;
    static constexpr qreal barRadius = 4;
    static constexpr qreal gridOpacity = 0.08;

    explicit BarChart(QWidget* parent = nullptr);

    void setData(const QList<QDate>& days, const QList<int64_t>& values);
    const QList<int64_t>& values() const { return values_; }
    const QList<QDate>& days() const { return days_; }
    BarChartLayout currentLayout() const;
    static QFont labelFont();

    QSize sizeHint() const override { return {400, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QDate> days_;
    QList<int64_t> values_;
};

} // namespace moxly
