#include "UI/Settings/BarChart.h"

#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace moxly {

BarChart::BarChart(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont BarChart::labelFont() { return Typography::system(10); }

void BarChart::setData(const QList<QDate>& days, const QList<int64_t>& values)
{
    if (days == days_ && values == values_)
        return;
    days_ = days;
    values_ = values;
    update();
}

BarChartLayout BarChart::currentLayout() const
{
    return BarChartLayout::make(days_, values_, size(), QFontMetricsF(RoundedDesign::adapt(this, labelFont())), QLocale());
}

void BarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const BarChartLayout layout = currentLayout();
    const QColor grid = Theme::opacity(Theme::primary(), gridOpacity);
    p.setFont(RoundedDesign::adapt(this, labelFont()));

    for (const auto& tick : layout.ticks) {
        p.fillRect(QRectF(layout.plot.left(), tick.y - 0.5, layout.plot.width(), 1), grid);
        p.setPen(Theme::secondary());
        p.drawText(tick.labelRect, Qt::AlignVCenter | Qt::AlignLeft, tick.label);
    }
    for (const auto& mark : layout.marks) {
        p.fillRect(QRectF(mark.x - 0.5, layout.plot.top(), 1, layout.plot.height()), grid);
        p.setPen(Theme::secondary());
        p.drawText(mark.labelRect, Qt::AlignTop | Qt::AlignLeft, mark.label);
    }
    p.setPen(Qt::NoPen);
    for (const auto& bar : layout.bars) {
        if (bar.rect.height() <= 0)
            continue;
        QLinearGradient fill(bar.rect.topLeft(), bar.rect.bottomRight());
        fill.setColorAt(0, Theme::indigo());
        fill.setColorAt(1, Theme::violet());
        const qreal radius = std::min({barRadius, bar.rect.width() / 2, bar.rect.height() / 2});
        QPainterPath path;
        path.addRoundedRect(bar.rect, radius, radius);
        p.fillPath(path, fill);
    }
}

} // namespace moxly
