// The Statistics pane (tiles, acceptance, corrections, latency, the 30-day chart across clock
// changes), the chart's geometry, and the About pane in each updater state.
#include "Settle.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Settings/AboutPane.h"
#include "UI/Settings/BarChart.h"
#include "UI/Settings/StatTile.h"
#include "UI/Settings/StatisticsPane.h"
#include "UI/Support/UiProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace moxly {
namespace {

DayStats counts(int64_t words, int64_t chars, int64_t shown, int64_t accepts, std::optional<int64_t> fixes = {})
{
    DayStats d;
    d.wordsAccepted = words;
    d.charsAccepted = chars;
    d.suggestionsShown = shown;
    d.accepts = accepts;
    d.fixes = fixes;
    return d;
}

TEST(StatisticsText, AcceptanceInIntegersAndLatency)
{
    const std::tuple<int64_t, int64_t, int64_t> cases[] = {
        {0, 5, 0}, {3, 2, 66}, {100, 29, 29}, {50, 29, 58}, {100, 57, 57}, {100, 58, 58}, {3, 4, 133}, {-1, 3, 0},
    };
    for (const auto& [shown, accepts, percent] : cases)
        EXPECT_EQ(StatisticsPane::acceptancePercent(counts(0, 0, shown, accepts)), percent) << accepts << "/" << shown;
    EXPECT_EQ(StatisticsPane::latencyText(0), std::nullopt);
    EXPECT_EQ(StatisticsPane::latencyText(-3), std::nullopt);
    EXPECT_EQ(StatisticsPane::latencyText(0.6), "0 ms latency");
    EXPECT_EQ(StatisticsPane::latencyText(84.7), "84 ms latency");
}

TEST(BarChartGeometry, TicksBarsByIndexAndWeeklyMarks)
{
    EXPECT_EQ(BarChartLayout::tickValues(0), QList<int64_t>({0, 1}));
    EXPECT_EQ(BarChartLayout::tickValues(3), QList<int64_t>({0, 1, 2, 3}));
    EXPECT_EQ(BarChartLayout::tickValues(7), QList<int64_t>({0, 2, 4, 6, 8}));
    EXPECT_EQ(BarChartLayout::tickValues(130), QList<int64_t>({0, 50, 100, 150}));
    EXPECT_EQ(BarChartLayout::tickValues(1000), QList<int64_t>({0, 500, 1000}));

    QList<QDate> days;
    QList<int64_t> values;
    for (int i = 0; i < 30; ++i) {
        days << QDate(2026, 3, 1).addDays(i);
        values << (i == 29 ? 8 : i == 10 ? 4 : 0);
    }
    const QFont font = BarChart::labelFont();
    const auto layout = BarChartLayout::make(days, values, {600, 190}, QFontMetricsF(font), QLocale::c());
    ASSERT_EQ(layout.bars.size(), 30);
    const qreal width = layout.bars[0].rect.width();
    for (int i = 1; i < 30; ++i) {
        EXPECT_NEAR(layout.bars[i].rect.width(), width, 1e-9);
        EXPECT_NEAR(layout.bars[i].rect.left() - layout.bars[i - 1].rect.left(), layout.plot.width() / 30, 1e-9);
    }
    EXPECT_EQ(layout.bars[0].rect.height(), 0);
    EXPECT_NEAR(layout.bars[29].rect.top(), layout.plot.top(), 1e-9);
    EXPECT_NEAR(layout.bars[10].rect.height(), layout.plot.height() / 2, 1e-9);
    EXPECT_NEAR(layout.bars[29].rect.bottom(), layout.plot.bottom(), 1e-9);
    QStringList marks;
    for (const auto& mark : layout.marks)
        marks << mark.label;
    // Weekly back from today, each label under its own bar: today's bar stands over today's date.
    EXPECT_EQ(marks, QStringList({"Mar 2", "Mar 9", "Mar 16", "Mar 23", "Mar 30"}));
    const qreal slot = layout.plot.width() / 30;
    for (const auto& mark : layout.marks) {
        const int index = int(days.first().daysTo(mark.day));
        const qreal centre = mark.labelRect.center().x();
        EXPECT_GE(centre, layout.plot.left() + slot * index) << mark.label.toStdString();
        EXPECT_LE(centre, layout.plot.left() + slot * (index + 1)) << mark.label.toStdString();
        EXPECT_LE(mark.labelRect.right(), layout.plot.right());
    }
    const QRectF today = layout.bars.last().rect;
    QStringList underToday;
    for (const auto& mark : layout.marks) {
        if (mark.labelRect.left() < today.right() && mark.labelRect.right() > today.left())
            underToday << mark.label;
    }
    EXPECT_EQ(underToday, QStringList({"Mar 30"}));
    EXPECT_EQ(layout.ticks.last().value, 8);
    EXPECT_NEAR(layout.ticks.last().y, layout.plot.top(), 1e-9);
    EXPECT_LE(layout.ticks.last().labelRect.right(), 600);
}

class StatisticsPaneTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    QTemporaryDir dir;
    VirtualScheduler clock;
    std::unique_ptr<Stats> stats;
    UiServices uiServices = fake.base.services;
    SettingsServices services = fake.services;

    // A store of its own on a clock at `now` in `zone`, with the days given as JSON.
    void makeStats(const QDateTime& now, const QTimeZone& zone, const QJsonObject& days = {})
    {
        const QString url = dir.filePath("stats.json");
        QFile file(url);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(days).toJson());
        file.close();
        clock.setCurrentDateTime(now);
        stats = std::make_unique<Stats>(clock, url, zone);
        uiServices.stats = stats.get();
        services.ui = &uiServices;
    }
    static QJsonObject day(const QString& date, const DayStats& d)
    {
        DayStats copy = d;
        copy.day = date;
        return copy.toJson();
    }
    static QStringList values(const StatisticsPane& pane)
    {
        QStringList out;
        for (StatTile* tile : pane.tiles())
            out << tile->value();
        return out;
    }
};

TEST_F(StatisticsPaneTest, EmptyStoreShowsZeros)
{
    makeStats(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc());
    StatisticsPane pane(services);
    test::grab(pane, {676, 900});
    EXPECT_EQ(values(pane), QStringList({"0", "0s", "0", "0s"}));
    EXPECT_EQ(pane.acceptanceBadge()->text(), "Acceptance 0%");
    EXPECT_EQ(pane.correctionsBadge()->text(), "0 corrections");
    EXPECT_FALSE(pane.latencyBadge()->isVisible());
    EXPECT_EQ(pane.chart()->values(), QList<int64_t>(30, 0));

    stats->recordFix();
    StatisticsPane one(services);
    EXPECT_EQ(one.correctionsBadge()->text(), "1 correction");
}

TEST_F(StatisticsPaneTest, CountsOfTodayAndAllTime)
{
    QJsonObject days;
    days.insert("2026-06-01", day("2026-06-01", counts(1234, 30, 3, 2, 4)));
    days.insert("2026-05-01", day("2026-05-01", counts(11111, 24000, 0, 0)));
    makeStats(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc(), days);
    StatisticsPane pane(services);
    test::grab(pane, {676, 900});
    EXPECT_EQ(values(pane), QStringList({"1234", "9s", "12k", "2.0 h"}));
    EXPECT_EQ(pane.acceptanceBadge()->text(), "Acceptance 66%");
    EXPECT_EQ(pane.correctionsBadge()->text(), "4 corrections");
    EXPECT_EQ(pane.chart()->values().last(), 1234);

    // It follows the store.
    stats->recordLatency(0.6);
    stats->recordAccept("one two");
    settle();
    EXPECT_TRUE(pane.latencyBadge()->isVisible());
    EXPECT_EQ(pane.latencyBadge()->text(), "0 ms latency");
    EXPECT_EQ(pane.tiles()[0]->value(), "1236");
}

TEST_F(StatisticsPaneTest, AllTimeWordsAreShortened)
{
    QJsonObject days;
    days.insert("2026-06-01", day("2026-06-01", counts(1234, 2000, 0, 0)));
    makeStats(QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc(), days);
    StatisticsPane pane(services);
    EXPECT_EQ(values(pane), QStringList({"1234", "10 min", "1.2k", "10 min"}));
}

TEST_F(StatisticsPaneTest, ChartSpansThirtyCalendarDaysAcrossClockChanges)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // The clocks went forward on 29 March and back on 25 October 2026.
    for (const QDate today : {QDate(2026, 3, 30), QDate(2026, 10, 26)}) {
        QJsonObject days;
        days.insert(today.toString(Qt::ISODate), day(today.toString(Qt::ISODate), counts(5, 5, 0, 0)));
        makeStats(QDateTime(today, QTime(0, 30), berlin), berlin, days);
        StatisticsPane pane(services);
        ASSERT_EQ(pane.chart()->days().size(), 30);
        EXPECT_EQ(pane.chart()->days().first(), today.addDays(-29));
        EXPECT_EQ(pane.chart()->days().last(), today);
        EXPECT_EQ(pane.chart()->values().last(), 5);
    }
}

class AboutPaneTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
};

TEST_F(AboutPaneTest, LineAndButtonPerUpdaterState)
{
    struct Case {
        UpdateState state;
        const char* line;
        const char* button;
        bool enabled;
    };
    const Case cases[] = {
        {UpdateState::idle(), "Updates install automatically.", "Check for Updates", true},
        {UpdateState::checking(), "Checking for updates…", "Check for Updates", false},
        {UpdateState::upToDate(), "You're on the latest version.", "Check for Updates", true},
        {UpdateState::available("2.0"), "Version 2.0 is available.", "Check for Updates", true},
        {UpdateState::downloading("2.0"), "Downloading 2.0…", "Check for Updates", true},
        {UpdateState::ready("2.0"), "Version 2.0 is ready to install.", "Restart to Update to 2.0", true},
        {UpdateState::failed("The download failed."), "The download failed.", "Check for Updates", true},
    };
    AboutPane pane(fake.services);
    test::grab(pane, {676, 700});
    EXPECT_EQ(pane.versionLabel()->text(), "Version 1.4.2");
    for (const Case& c : cases) {
        fake.updates.setState(c.state);
        EXPECT_EQ(pane.updateLabel()->text(), QString::fromUtf8(c.line));
        EXPECT_EQ(pane.updateButton()->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(pane.updateButton()->isEnabled(), c.enabled) << c.line;
    }

    // Idle, the line says whether updates install by themselves: not with the switch off, and it
    // follows the switch while open.
    Settings& settings = fake.base.settings();
    fake.updates.setState(UpdateState::idle());
    settings.setAutomaticUpdates(false);
    settle();
    EXPECT_EQ(pane.updateLabel()->text(), "Automatic updates are off: updates install only when you ask.");
    settings.setAutomaticUpdates(true);
    settle();
    EXPECT_EQ(pane.updateLabel()->text(), "Updates install automatically.");

    // A copy that cannot replace itself says so where it would promise automatic updates.
    fake.updates.replaceable = false;
    fake.updates.setState(UpdateState::upToDate());
    fake.updates.setState(UpdateState::idle());
    EXPECT_EQ(pane.updateLabel()->text(), "Automatic updates are off: this copy of Moxly can't replace itself here.");
    fake.updates.setState(UpdateState::upToDate());
    EXPECT_EQ(pane.updateLabel()->text(), "You're on the latest version.");
}

TEST_F(AboutPaneTest, ButtonsCallTheUpdaterAndTheShell)
{
    AboutPane pane(fake.services);
    test::grab(pane, {676, 700});
    pane.updateButton()->click();
    EXPECT_EQ(fake.updates.checks, QList<bool>({true}));
    EXPECT_EQ(fake.updates.installs, 0);
    fake.updates.setState(UpdateState::ready("2.0"));
    pane.updateButton()->click();
    EXPECT_EQ(fake.updates.installs, 1);
    EXPECT_EQ(fake.updates.checks.size(), 1);

    pane.practiceButton()->click();
    pane.tourButton()->click();
    EXPECT_EQ(fake.practiceShown, 1);
    EXPECT_EQ(fake.onboardingShown, 1);

    // Without a shell (the delegate is not the program's) they do nothing.
    SettingsServices bare = fake.services;
    bare.showPractice = nullptr;
    bare.showOnboarding = nullptr;
    AboutPane lone(bare);
    lone.practiceButton()->click();
    lone.tourButton()->click();
    EXPECT_EQ(fake.practiceShown, 1);
}

// The button keeps the keyboard's focus while the check it started runs (it cannot be pressed
// again meanwhile), so the key pressed next does not open the practice window.
TEST_F(AboutPaneTest, CheckForUpdatesKeepsTheFocusWhileItChecks)
{
    AboutPane pane(fake.services);
    pane.resize(676, 700);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));

    QTest::mouseClick(pane.updateButton(), Qt::LeftButton);
    EXPECT_EQ(fake.updates.checks, QList<bool>({true}));
    fake.updates.setState(UpdateState::checking());
    EXPECT_FALSE(pane.updateButton()->isEnabled());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &pane;
        QTest::keyClick(target, key);
    }
    EXPECT_EQ(fake.practiceShown, 0);
    EXPECT_EQ(fake.onboardingShown, 0);

    fake.updates.setState(UpdateState::upToDate());
    EXPECT_EQ(QApplication::focusWidget(), pane.updateButton());
}

} // namespace
} // namespace moxly
