#include "Core/Settings/Stats.h"
#include "Support/AppPaths.h"

#include "TestSupport/FileModes.h"
#include "TestSupport/Files.h"
#include "TestSupport/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace moxly;

namespace {

const QTimeZone kNewYork("America/New_York");

QDateTime newYork(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), kNewYork);
}

struct StatsFixture : ::testing::Test {
    test::TempDir dir;
    VirtualScheduler clock;
    QString url = dir.file("Moxly/stats.json");

    StatsFixture() { clock.setCurrentDateTime(newYork(2025, 6, 2, 15, 0)); }
    std::unique_ptr<Stats> make() { return std::make_unique<Stats>(clock, url, kNewYork); }

    QJsonObject file() const { return test::readJsonObject(url); }
    void writeFile(const QByteArray& data) { test::writeFile(url, data); }
    // Lets the debounce fire and the save queue finish.
    void settle(Stats& stats, int64_t ms = Stats::saveDelayMs)
    {
        clock.advance(ms);
        stats.waitForPendingWrites();
    }
};

TEST_F(StatsFixture, RecordAcceptCountsWordsCharactersAndAccepts)
{
    struct Case {
        const char* text;
        int64_t words, chars;
    } cases[] = {
        {"Hello, world! ", 2, 14},
        {" \u2014 ", 0, 3},
        {"e-mail 2024", 2, 11},
        {"line one\n\ttwo", 3, 13},
        {"\U0001F44D\U0001F3FD ok", 1, 4}, // a thumbs-up with a skin tone is one character, no word
        {"", 0, 0},
        {"caf\u0065\u0301", 1, 4}, // e + combining accent is one character
    };
    for (const Case& c : cases) {
        auto stats = make();
        stats->recordAccept(QString::fromUtf8(c.text));
        const DayStats today = stats->today();
        EXPECT_EQ(today.wordsAccepted, c.words) << c.text;
        EXPECT_EQ(today.charsAccepted, c.chars) << c.text;
        EXPECT_EQ(today.accepts, 1) << c.text;
        EXPECT_EQ(today.day, "2025-06-02");
    }
}

TEST_F(StatsFixture, ABurstOfChangesIsSavedOnce2sAfterTheLastWithoutFixesWhenNone)
{
    auto stats = make();
    int willChange = 0, changed = 0;
    QObject::connect(stats.get(), &Stats::objectWillChange, [&] { ++willChange; });
    QObject::connect(stats.get(), &Stats::daysChanged, [&] { ++changed; });
    stats->recordAccept("one ");
    clock.advance(400);
    stats->recordShown();
    clock.advance(400);
    stats->recordAccept("two three ");
    EXPECT_EQ(willChange, 3);
    EXPECT_EQ(changed, 3);

    settle(*stats, 1999);
    EXPECT_FALSE(QFile::exists(url));
    settle(*stats, 1);
    const QJsonObject day = file().value("2025-06-02").toObject();
    EXPECT_EQ(day.value("wordsAccepted").toInt(), 3);
    EXPECT_EQ(day.value("accepts").toInt(), 2);
    EXPECT_EQ(day.value("suggestionsShown").toInt(), 1);
    EXPECT_EQ(day.value("day").toString(), "2025-06-02");
    EXPECT_FALSE(day.contains("fixes"));
    EXPECT_EQ(test::posixMode(url), 0600);
    EXPECT_EQ(test::posixMode(QFileInfo(url).absolutePath()), 0700);
    EXPECT_EQ(clock.pendingCount(), 0);

    stats->recordFix();
    settle(*stats);
    EXPECT_EQ(file().value("2025-06-02").toObject().value("fixes").toInt(), 1);

    // A new instance reads back what was saved.
    auto again = make();
    EXPECT_EQ(again->today(), stats->today());
    EXPECT_EQ(again->latencyMs(), 0);
}

TEST_F(StatsFixture, FlushWritesAtOnceInPlaceOfThePendingSave)
{
    auto stats = make();
    stats->recordAccept("one two ");
    clock.advance(500);
    stats->flush();
    EXPECT_EQ(file().value("2025-06-02").toObject().value("wordsAccepted").toInt(), 2);
    EXPECT_EQ(clock.pendingCount(), 0);   // the debounced save is gone
}

TEST_F(StatsFixture, LoadingDropsOnlyMalformedDays)
{
    struct Case {
        const char* content;
        QStringList days;
    } cases[] = {
        {R"({"2025-06-01":{"day":"2025-06-01","wordsAccepted":5,"charsAccepted":20,"suggestionsShown":9,"accepts":2,"fixes":1},
            "2025-05-31":{"day":"2025-05-31","wordsAccepted":5,"charsAccepted":20,"suggestionsShown":9},
            "2025-05-30":{"day":"2025-05-30","wordsAccepted":1.5,"charsAccepted":20,"suggestionsShown":9,"accepts":2},
            "2025-05-29":{"day":"2025-05-29","wordsAccepted":1,"charsAccepted":2,"suggestionsShown":3,"accepts":4},
            "2025-06-02":{"day":"2025-05-28","wordsAccepted":9,"charsAccepted":9,"suggestionsShown":9,"accepts":9}})",
         {"2025-05-29", "2025-06-01"}},
        {"not json", {}},
        {"[1,2]", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        writeFile(c.content);
        auto stats = make();
        EXPECT_EQ(stats->days().keys(), c.days) << c.content;
    }

    // The next save keeps the good days.
    writeFile(cases[0].content);
    auto stats = make();
    stats->recordShown();
    settle(*stats);
    EXPECT_EQ(file().keys(), (QStringList{"2025-05-29", "2025-06-01", "2025-06-02"}));
    EXPECT_EQ(file().value("2025-06-01").toObject().value("fixes").toInt(), 1);
    EXPECT_FALSE(file().value("2025-05-29").toObject().contains("fixes"));
}

TEST_F(StatsFixture, AFileItCannotReadIsNeverReplacedWithoutACopy)
{
    const QByteArray good =
        R"({"2025-06-01":{"day":"2025-06-01","wordsAccepted":5,"charsAccepted":20,"suggestionsShown":9,"accepts":2}})";
    const struct {
        const char* name;
        QByteArray content;
        bool opens;
        QStringList daysAfter;   // in the file after one more record
        bool copied;
    } cases[] = {
        {"good file (control)", good, true, {"2025-06-01", "2025-06-02"}, false},
        {"cut short", good.left(60), true, {"2025-06-02"}, true},
        {"cannot be opened", good, false, {}, false},
    };
    for (const auto& c : cases) {
        QFile::remove(url + QStringLiteral(".unreadable"));
        writeFile(c.content);
        std::unique_ptr<Stats> stats;
        if (c.opens) {
            stats = make();
        } else {
            test::setMode(url, 0);
            test::FileModesBind modes;
            stats = make();
        }
        stats->recordShown();
        settle(*stats);
        stats->flush();
        stats.reset();
        test::setMode(url, 0600);
        if (c.opens) {
            EXPECT_EQ(file().keys(), c.daysAfter) << c.name;
        } else {
            EXPECT_EQ(test::readFile(url), c.content) << c.name << ": left as it is, nothing written over it";
        }
        EXPECT_EQ(QFileInfo::exists(url + QStringLiteral(".unreadable")), c.copied) << c.name;
        if (c.copied) {
            EXPECT_EQ(test::readFile(url + QStringLiteral(".unreadable")), c.content) << c.name;
        }
    }
}

TEST_F(StatsFixture, AllTimeSumsEveryDay)
{
    auto stats = make();
    DayStats none = stats->allTime();
    EXPECT_EQ(none.day, "all");
    EXPECT_EQ(none.wordsAccepted + none.charsAccepted + none.suggestionsShown + none.accepts, 0);
    EXPECT_FALSE(none.fixes.has_value());

    stats->recordAccept("a b");
    clock.advance(24 * 3600 * 1000);
    stats->recordAccept("c");
    stats->recordShown();
    EXPECT_EQ(stats->allTime().fixes, std::optional<int64_t>(0));
    stats->recordFix();
    stats->recordFix();
    const DayStats all = stats->allTime();
    EXPECT_EQ(all.wordsAccepted, 3);
    EXPECT_EQ(all.charsAccepted, 4);
    EXPECT_EQ(all.accepts, 2);
    EXPECT_EQ(all.suggestionsShown, 1);
    EXPECT_EQ(all.fixes, std::optional<int64_t>(2));
}

TEST_F(StatsFixture, AllTimeSumsStopAtTheLimits)
{
    // Each day holds the largest count a day may hold; enough days of them pass 64 bits.
    QJsonObject root;
    const QDate first(2020, 1, 1);
    for (int k = 0; k < 1100; ++k) {
        const QString day = first.addDays(k).toString(QStringLiteral("yyyy-MM-dd"));
        const double count = k % 2 ? 9.0e15 : -9.0e15;
        root.insert(day, QJsonObject{{"day", day}, {"wordsAccepted", 9.0e15}, {"charsAccepted", -9.0e15},
                                     {"suggestionsShown", count}, {"accepts", 9.0e15}, {"fixes", 9.0e15}});
    }
    writeFile(QJsonDocument(root).toJson());
    const DayStats all = make()->allTime();
    EXPECT_EQ(all.wordsAccepted, INT64_MAX);
    EXPECT_EQ(all.charsAccepted, INT64_MIN);
    EXPECT_EQ(all.accepts, INT64_MAX);
    EXPECT_EQ(all.fixes, std::optional<int64_t>(INT64_MAX));
}

TEST_F(StatsFixture, LastDaysAreCalendarDaysAcrossDaylightSavingChanges)
{
    struct Case {
        QDateTime now;
        QStringList days;
    } cases[] = {
        // The day after spring forward (23-hour day), just after midnight.
        {newYork(2025, 3, 10, 0, 30), {"2025-03-08", "2025-03-09", "2025-03-10"}},
        // Late on the 25-hour day of fall back.
        {newYork(2025, 11, 2, 23, 30), {"2025-10-31", "2025-11-01", "2025-11-02"}},
        {newYork(2025, 11, 3, 0, 10), {"2025-11-01", "2025-11-02", "2025-11-03"}},
        {newYork(2024, 3, 1, 12, 0), {"2024-02-28", "2024-02-29", "2024-03-01"}},
    };
    for (const Case& c : cases) {
        clock.setCurrentDateTime(c.now);
        auto stats = make();
        QStringList days;
        for (const DayStats& d : stats->last(3))
            days.append(d.day);
        EXPECT_EQ(days, c.days) << c.now.toString().toStdString();
    }

    auto stats = make();
    EXPECT_TRUE(stats->last(0).isEmpty());
    stats->recordShown();
    const QList<DayStats> month = stats->last(30);
    ASSERT_EQ(month.size(), 30);
    EXPECT_EQ(month.back(), stats->today());
    EXPECT_EQ(month.front().day, "2024-02-01");
    EXPECT_EQ(month.front().suggestionsShown, 0);
    EXPECT_FALSE(month.front().fixes.has_value());
}

TEST_F(StatsFixture, RecordsAroundLocalMidnightLandInTwoDays)
{
    clock.setCurrentDateTime(newYork(2025, 6, 2, 23, 59, 59));
    auto stats = make();
    stats->recordShown();
    clock.advance(2000);
    stats->recordShown();
    EXPECT_EQ(stats->days().keys(), (QStringList{"2025-06-02", "2025-06-03"}));
    EXPECT_EQ(stats->days().value("2025-06-02").suggestionsShown, 1);
    EXPECT_EQ(stats->today().day, "2025-06-03");
}

TEST_F(StatsFixture, LatencyIsAMovingAverageThatStartsAtZero)
{
    auto stats = make();
    int published = 0;
    QObject::connect(stats.get(), &Stats::latencyMsChanged, [&] { ++published; });
    stats->recordLatency(100);
    stats->recordLatency(200);
    EXPECT_DOUBLE_EQ(stats->latencyMs(), 120);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(clock.pendingCount(), 0); // nothing to save
    EXPECT_EQ(make()->latencyMs(), 0);
}

TEST(Stats, CompactString)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1.0k"}, {1250, "1.2k"}, {1251, "1.3k"}, {9999, "10.0k"}, {10000, "10k"}, {123456, "123k"},
        {-5, "-5"}, {-5000, "-5000"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(compactString(n), text) << n;
}

TEST(Stats, DayDateAndDefaultLocation)
{
    DayStats d;
    d.day = "2025-03-09";
    EXPECT_EQ(d.date().date(), QDate(2025, 3, 9));
    d.day = "garbage";
    EXPECT_LE(qAbs(d.date().secsTo(QDateTime::currentDateTime())), 5);

    test::TempDir home;
    ScopedHomeOverride override(home.path());
    const QString url = Stats::defaultUrl();
    EXPECT_EQ(url, home.file(".local/share/Moxly/stats.json"));
    EXPECT_TRUE(QFileInfo(QFileInfo(url).absolutePath()).isDir());
}

} // namespace
