#pragma once
// The Statistics pane: words and time saved today and in total, accepted words of the last 30
// days as a bar chart, the acceptance rate, the corrections and the average model latency. It
// keeps nothing: every change the statistics announce redraws it from the store.
#include "Core/Settings/DayStats.h"
#include "UI/Components/PaneScaffold.h"

#include <optional>

namespace moxly {

class Badge;
class BarChart;
class StatTile;
class Stats;
struct SettingsServices;

class StatisticsPane : public PaneScaffold {
    Q_OBJECT
public:
    explicit StatisticsPane(const SettingsServices& services, QWidget* parent = nullptr);

    // Accepts × 100 ÷ suggestions shown, truncated; 0 when none were shown; not capped.
    static int64_t acceptancePercent(const DayStats& allTime);
    // "<n> ms latency" with the latency truncated, or none when it is not above 0.
    static std::optional<QString> latencyText(double latencyMs);

    QList<StatTile*> tiles() const { return tiles_; }
    BarChart* chart() const { return chart_; }
    Badge* acceptanceBadge() const { return acceptance_; }
    Badge* correctionsBadge() const { return corrections_; }
    Badge* latencyBadge() const { return latency_; }

    void refresh();

private:
    Stats& stats_;
    QList<StatTile*> tiles_;
    BarChart* chart_;
    Badge* acceptance_;
    Badge* corrections_;
    Badge* latency_;
};

} // namespace moxly
