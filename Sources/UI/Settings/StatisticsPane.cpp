#include "UI/Settings/StatisticsPane.h"

#include "Support/CountText.h"
#include "Core/Settings/Stats.h"
#include "Support/Arithmetic.h"
#include "UI/Components/Badge.h"
#include "UI/Components/Card.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Menu/MenuHeaderView.h"
#include "UI/Settings/BarChart.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/StatTile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <cmath>

namespace moxly {

namespace {

QString saved(int64_t charsAccepted) { return MenuHeaderView::minutesString(double(charsAccepted) / 200.0); }

} // namespace

int64_t StatisticsPane::acceptancePercent(const DayStats& allTime)
{
    return allTime.suggestionsShown < 1 ? 0 : wholePercent(allTime.accepts, allTime.suggestionsShown);
}

std::optional<QString> StatisticsPane::latencyText(double latencyMs)
{
    if (!(latencyMs > 0))
        return std::nullopt;
    const double whole = std::trunc(latencyMs);
    const QString number = whole < 9.0e15 ? QString::number(int64_t(whole)) : QString::number(whole, 'f', 0);
    return number + QStringLiteral(" ms latency");
}

StatisticsPane::StatisticsPane(const SettingsServices& services, QWidget* parent)
    : PaneScaffold(*services.ui, QStringLiteral("Statistics"), QStringLiteral("Stored only on this computer."), true, parent),
      stats_(*services.ui->stats)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    tiles_ << new StatTile(QStringLiteral("Words today"), QString(), QStringLiteral("text.word.spacing"),
                           Theme::rgb(0.25, 0.52, 1.0))
           << new StatTile(QStringLiteral("Saved today"), QString(), QStringLiteral("clock.fill"), Theme::good())
           << new StatTile(QStringLiteral("Words all time"), QString(), QStringLiteral("sum"), Theme::violet())
           << new StatTile(QStringLiteral("Saved all time"), QString(), QStringLiteral("hourglass"), Theme::warn());
    for (int i = 0; i < tiles_.size(); ++i)
        grid->addWidget(tiles_[i], i / 2, i % 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column()->addLayout(grid);

    auto* chartCard = new Card(18);
    chartCard->column()->setSpacing(10);
    chartCard->addWidget(new ThemedLabel(QStringLiteral("Last 30 days"), Typography::system(14, QFont::DemiBold)));
    chart_ = new BarChart;
    chartCard->addWidget(chart_);
    addContent(chartCard);

    auto* badges = new QHBoxLayout;
    badges->setSpacing(18);
    acceptance_ = new Badge(QString(), Badge::Kind::good);
    corrections_ = new Badge(QString(), Badge::Kind::neutral);
    latency_ = new Badge(QString(), Badge::Kind::neutral);
    badges->addWidget(acceptance_);
    badges->addWidget(corrections_);
    badges->addWidget(latency_);
    badges->addStretch(1);
    column()->addLayout(badges);

    auto* footnote = new ThemedLabel(
        QStringLiteral("Time saved is estimated from characters inserted at an average typing speed of 40 words per minute."),
        Typography::system(11), Tone::tertiary);
    footnote->setWordWrap(true);
    addContent(footnote);

    Refresh::onChange(this, &stats_, &Stats::daysChanged, [this] { refresh(); });
    Refresh::onChange(this, &stats_, &Stats::latencyMsChanged, [this] { refresh(); });
    refresh();
}

void StatisticsPane::refresh()
{
    const DayStats today = stats_.today();
    const DayStats all = stats_.allTime();
    tiles_[0]->setValue(QString::number(today.wordsAccepted));
    tiles_[1]->setValue(saved(today.charsAccepted));
    tiles_[2]->setValue(compactString(all.wordsAccepted));
    tiles_[3]->setValue(saved(all.charsAccepted));

    QList<QDate> days;
    QList<int64_t> words;
    for (const DayStats& day : stats_.last(30)) {
        days << QDate::fromString(day.day, QStringLiteral("yyyy-MM-dd"));
        words << day.wordsAccepted;
    }
    chart_->setData(days, words);

    acceptance_->setText(QStringLiteral("Acceptance ") + QString::number(acceptancePercent(all)) + QStringLiteral("%"));
    corrections_->setText(CountText::of(all.fixes.value_or(0), QStringLiteral("correction"), QStringLiteral("corrections")));
    const auto latency = latencyText(stats_.latencyMs());
    if (latency)
        latency_->setText(*latency);
    Refresh::setVisible(latency_, latency.has_value());
}

} // namespace moxly
