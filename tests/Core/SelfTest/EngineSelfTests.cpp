#include "Core/SelfTest/EngineSelfTest.h"
#include "Core/SelfTest/SelfTest.h"
#include "PlantedModel.h"
#include "TestSupport/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace moxly {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// MARK: Sample sets, statistics and scores

TEST(EngineSelfTest, sampleSetsFollowTheirSteps)
{
    struct Case {
        size_t n;
        int64_t cases;
        size_t count;
        size_t step;
    };
    for (const Case& c : {Case{1000, 50, 48, 21}, Case{120, 50, 40, 3}, Case{30, 50, 30, 1}, Case{100, 50, 34, 3},
                          Case{7, 7, 7, 1}, Case{10, 0, 0, 1}, Case{0, 50, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.n << " samples, " << c.cases << " cases");
        const auto positions = EngineSelfTest::accuracyPositions(c.n, c.cases);
        ASSERT_EQ(positions.size(), c.count);
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(positions[i], i * c.step);
    }
    EXPECT_EQ(EngineSelfTest::latencyPositions(150).size(), 150u);
    EXPECT_EQ(EngineSelfTest::latencyPositions(200).size(), 67u);
    const auto thousand = EngineSelfTest::latencyPositions(1000);
    ASSERT_EQ(thousand.size(), 91u);
    EXPECT_EQ(thousand[1], 11u);
    EXPECT_TRUE(EngineSelfTest::latencyPositions(0).empty());
}

TEST(EngineSelfTest, medianAndP95)
{
    EXPECT_EQ(EngineSelfTest::median({}), 0.0);
    EXPECT_EQ(EngineSelfTest::p95({}), 0.0);
    EXPECT_EQ(EngineSelfTest::median({4.5}), 4.5);
    EXPECT_EQ(EngineSelfTest::p95({4.5}), 4.5);
    EXPECT_EQ(EngineSelfTest::median({9, 2}), 9.0); // the upper of the two middle values
    std::vector<double> ten, hundred;
    for (int i = 10; i >= 1; --i)
        ten.push_back(i);
    for (int i = 1; i <= 100; ++i)
        hundred.push_back(i);
    EXPECT_EQ(EngineSelfTest::p95(ten), 10.0);
    EXPECT_EQ(EngineSelfTest::median(ten), 6.0);
    EXPECT_EQ(EngineSelfTest::p95(hundred), 96.0);
}

TEST(EngineSelfTest, headerAndPreviousKeystroke)
{
    EngineSelfTest::Sample s;
    s.app = QStringLiteral("Mail");
    s.window = QStringLiteral(" Lunch ");
    EXPECT_EQ(EngineSelfTest::header(s), QStringLiteral("App: Mail\nSubject:  Lunch \n\n"));
    s.app = QStringLiteral("mail");
    s.window.clear();
    EXPECT_EQ(EngineSelfTest::header(s), QStringLiteral("App: mail\nWindow: \n\n"));

    const QString prefix = QStringLiteral("Remember to buy");
    EXPECT_EQ(EngineSelfTest::previousKeystrokePrefix(prefix, 0), QStringLiteral("Remember to bu"));
    EXPECT_EQ(EngineSelfTest::previousKeystrokePrefix(prefix, 1), QStringLiteral("Remember to b"));
    EXPECT_EQ(EngineSelfTest::previousKeystrokePrefix(prefix, 2), QStringLiteral("Remember to "));
    EXPECT_EQ(EngineSelfTest::previousKeystrokePrefix(prefix, 3), QStringLiteral("Remember to bu"));
    // Never below three characters; an emoji with its skin tone is one character.
    EXPECT_EQ(EngineSelfTest::previousKeystrokePrefix(QStringLiteral("abc"), 2), QStringLiteral("abc"));
    EXPECT_EQ(EngineSelfTest::previousKeystrokePrefix(QStringLiteral("ab"), 0), QStringLiteral("ab"));
    EXPECT_EQ(EngineSelfTest::previousKeystrokePrefix(QStringLiteral("abcd"), 2), QStringLiteral("abc"));
    EXPECT_EQ(EngineSelfTest::previousKeystrokePrefix(QStringLiteral(u"Yes 👍🏽"), 0), QStringLiteral("Yes "));
}

TEST(EngineSelfTest, overlapScore)
{
    struct Case {
        const char16_t* continuation;
        const char16_t* truth;
        double score;
    };
    for (const Case& c : {
             Case{u"ckly about it.", u"ckly about it.", 1.0},
             Case{u"ckly about it. And more", u"ckly", 1.0},         // only the reference's characters count
             Case{u"on of the proposal.", u"on of the deck? thanks", 10.0 / 15.0},
             Case{u"anything", u"\nnext line", 0.0},                  // the reference truncates to nothing
             Case{u"", u"", 0.0},
             Case{u"caf\u00E9 au lait", u"cafe\u0301 noir", 5.0 / 9.0}, // canonically equal characters match
         }) {
        SCOPED_TRACE(QString::fromUtf16(c.continuation).toStdString());
        EXPECT_DOUBLE_EQ(EngineSelfTest::overlapScore(QString::fromUtf16(c.continuation), QString::fromUtf16(c.truth)),
                         c.score);
    }
}

TEST(EngineSelfTest, evaluationFileDecoding)
{
    const QByteArray one = R"([{"id": 7, "cat": "c", "app": "Mail", "window": "", "kind": "mid",
                               "prefix": "so qui", "truth3": "ckly", "extra": [1, 2]}])";
    const auto samples = EngineSelfTest::decodeSamples(one);
    ASSERT_TRUE(samples);
    EXPECT_THAT(*samples, ElementsAre(EngineSelfTest::Sample{7, "c", "Mail", "", "mid", "so qui", "ckly"}));
    ASSERT_TRUE(EngineSelfTest::decodeSamples("[]"));
    EXPECT_TRUE(EngineSelfTest::decodeSamples("[]")->empty());

    for (const char* bad : {
             R"([{"id": 7, "app": "Mail", "window": "", "kind": "mid", "prefix": "p", "truth3": "t"}])", // no "cat"
             R"([{"id": 7, "cat": null, "app": "Mail", "window": "", "kind": "mid", "prefix": "p", "truth3": "t"}])",
             R"([{"id": 7.5, "cat": "c", "app": "Mail", "window": "", "kind": "mid", "prefix": "p", "truth3": "t"}])",
             R"([{"id": "7", "cat": "c", "app": "Mail", "window": "", "kind": "mid", "prefix": "p", "truth3": "t"}])",
             R"([{"id": 7, "cat": "c", "app": "Mail", "window": 3, "kind": "mid", "prefix": "p", "truth3": "t"}])",
             R"({"id": 7})", R"([1])", "not json", "",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(EngineSelfTest::decodeSamples(bad));
    }
    EXPECT_FALSE(EngineSelfTest::readSamples(QStringLiteral("/nonexistent/eval.json")));
}

TEST(EngineSelfTest, megabytesAndMemory)
{
    EXPECT_EQ(EngineSelfTest::megabytes(0), QStringLiteral("0 MB"));
    EXPECT_EQ(EngineSelfTest::megabytes(3 * 1048576ull + 600000), QStringLiteral("4 MB"));
    EXPECT_GT(EngineSelfTest::residentBytes(), 0u);
    EXPECT_GE(EngineSelfTest::peakResidentBytes(), EngineSelfTest::residentBytes() / 2);
}

// MARK: The mode on the planted model

using Report = std::vector<std::string>;

Report lines(const std::string& out)
{
    Report report;
    for (const QString& line : QString::fromStdString(out).split(u'\n', Qt::SkipEmptyParts))
        report.push_back(line.toStdString());
    return report;
}

std::string joined(const Report& report)
{
    std::string out;
    for (const std::string& line : report)
        out += line + "\n";
    return out;
}

class EngineSelfTestRun : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QTemporaryDir;
        plantedmodel::writePlantedModel(modelDir().toStdString());
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static QString modelDir() { return folder_->filePath(QStringLiteral("planted")); }
    static QString evalFile() { return QStringLiteral(MOXLY_PLANTED_EVAL); }

    // Runs the mode and answers its exit code and report lines.
    static std::pair<int, Report> run(const QString& dir, const std::optional<QString>& eval,
                                           const std::optional<QString>& out, int64_t cases = 50)
    {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        const int code = EngineSelfTest::run(dir, eval, out, cases, {.cancelAfterTokens = 3});
        std::fflush(stdout);
        return {code, lines(testing::internal::GetCapturedStdout())};
    }

    static QTemporaryDir* folder_;
};

QTemporaryDir* EngineSelfTestRun::folder_ = nullptr;

std::string lineStartingWith(const Report& report, const std::string& start)
{
    for (const std::string& line : report)
        if (line.rfind(start, 0) == 0)
            return line;
    return "(no line starting with " + start + ")";
}

// The planted model answers every situation with its bigram chain, so the whole report can be
// read off in advance: the engine's text after healing and filtering, the cancelled request cut
// after exactly three tokens, and the accuracy figures of the planted evaluation file.
TEST_F(EngineSelfTestRun, reportOnThePlantedModel)
{
    const QString rowsPath = folder_->filePath(QStringLiteral("rows.json"));
    QFile::remove(rowsPath);
    const auto [code, report] = run(modelDir(), evalFile(), rowsPath);
    EXPECT_EQ(code, 0) << joined(report);

    EXPECT_THAT(report.front(), StartsWith(std::string("RESULT load_total_s=")));
    // The healing line shows the quoted prompt's last 48 characters and the heal prefix's
    // optional form, quoted as a whole.
    EXPECT_THAT(lineStartingWith(report, "  Hey Velka"),
                StartsWith("  Hey Velka, thanks for getting back to me so qui\"  ->  heal=\"Optional(\\\" qui\\\")\" "
                           "tokens="));

    const std::vector<std::string> samples = {
        std::string("  \"Hey Velka, thanks for getting back to me so qui\" -> raw=\" quickly about the proposal.\" "
                       "heal=Optional(\" qui\") filtered=\"Optional(\\\"ckly about the proposal.\\\")\" "
                       "final=\"Optional(\\\"ckly about the proposal.\\\")\" ["),
        std::string("  \"Remember to buy \" -> raw=\" milk and eggs.\" heal=Optional(\" \") "
                       "filtered=\"Optional(\\\"milk and eggs.\\\")\" final=\"Optional(\\\"milk and eggs.\\\")\" ["),
        std::string("  \"can you send me the latest versi\" -> raw=\" version of the proposal.\" heal=Optional(\" versi\")"),
        std::string("  \"I think we should\" -> raw=\" should ship it on Friday.\" heal=Optional(\" should\")"),
        std::string("  \"Great job on the launch 🎉 \" -> raw=\" everyone.\" heal=Optional(\" \") "
                       "filtered=\"Optional(\\\"everyone.\\\")\""),
        std::string("  \"\" -> raw=\"\" heal=nil filtered=\"nil\" final=\"nil\" ["),
    };
    for (const std::string& start : samples)
        EXPECT_THAT(lineStartingWith(report, start), StartsWith(start));
    EXPECT_THAT(lineStartingWith(report, std::string("  \"Remember")), HasSubstr(std::string(", 4 tok]")));

    EXPECT_THAT(report, testing::Contains(std::string("  cancelled run: cancelled=true generated=3")));
    EXPECT_THAT(report, testing::Contains(std::string("  PASS  cache consistent right after a cancelled request")));
    EXPECT_THAT(report, testing::Contains(std::string("  PASS  request after cancellation matches a cold rebuild")));
    EXPECT_THAT(report, testing::Contains(
                            std::string("  PASS  warm == cold output on 4/4 prompts (bf16 chunking noise allowed on one)")));
    EXPECT_THAT(report, testing::Contains(
                            std::string("  PASS  cache offsets == cached token count after request (udget for next qu\")")));

    EXPECT_THAT(report, testing::Contains(std::string("== latency: simulated keystroke on 7 situations (8 greedy tokens, "
                                                         "no early stop; healing + mask inside the timed region)")));
    EXPECT_THAT(lineStartingWith(report, std::string("RESULT warm_8tok_ms")), testing::ContainsRegex(
                    "^RESULT warm_8tok_ms median=[0-9.]+ p95=[0-9.]+  \\(ttft median [0-9.]+\\)  prefix reuse [0-9]+% of prompt tokens$"));
    EXPECT_THAT(report, testing::Contains(std::string("== accuracy: 7 cases from planted-eval.json, header + healing + "
                                                         "stop rules, 10 tokens, char-overlap like the report")));
    EXPECT_THAT(report, testing::Contains(std::string("RESULT accuracy_char_overlap all=68.0% mid-word=58.6% "
                                                         "boundary=75.0% (n=7)  discarded_by_filter=1/7")));
    EXPECT_THAT(lineStartingWith(report, std::string("RESULT memory rss_now=")),
                testing::ContainsRegex("^RESULT memory rss_now=[0-9]+ MB rss_peak=[0-9]+ MB mlx_active=[0-9]+ MB "
                                       "mlx_peak=[0-9]+ MB mlx_cache=[0-9]+ MB$"));
    EXPECT_THAT(report[report.size() - 2], testing::ContainsRegex(
                    "^RESULT memory after unload: mlx_active=0 MB mlx_cache=0 MB rss=[0-9]+ MB$"));
    EXPECT_EQ(report.back(), std::string("== summary: 11 passed, 0 failed"));

    QFile rowsFile(rowsPath);
    ASSERT_TRUE(rowsFile.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(rowsFile.readAll()).array();
    struct Row {
        qint64 id;
        const char* kind;
        const char* cut;
        double frac;
        bool discarded;
    };
    const std::vector<Row> expected = {
        {1, "mid", "ckly about the proposal.", 1.0, false},
        {2, "boundary", "milk and eggs.", 1.0, false},
        {3, "mid", "on of the proposal.", 10.0 / 15.0, false},
        {4, "word-end", " ship it on Friday.", 1.0, false},
        {5, "mid", "e, thanks for getting back to me so quickly", 1.0 / 11.0, false},
        {6, "", "", 0.0, true},
        {7, "Mid", " Velka, thanks for getting back to me so", 1.0, false},
    };
    ASSERT_EQ(rows.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject row = rows[qsizetype(i)].toObject();
        EXPECT_EQ(row.value(QStringLiteral("id")).toInteger(), expected[i].id);
        EXPECT_EQ(row.value(QStringLiteral("kind")).toString(), QString::fromUtf8(expected[i].kind));
        EXPECT_EQ(row.value(QStringLiteral("cut")).toString(), QString::fromUtf8(expected[i].cut));
        EXPECT_DOUBLE_EQ(row.value(QStringLiteral("frac")).toDouble(), expected[i].frac);
        EXPECT_EQ(row.value(QStringLiteral("discarded")).toBool(), expected[i].discarded);
    }
}

// Without a usable evaluation file the mode ends after the cache checks: no latency, accuracy,
// memory lines or output file, and the model stays loaded.
TEST_F(EngineSelfTestRun, unusableEvaluationFileSkipsTheEvaluation)
{
    const QString missingCat = folder_->filePath(QStringLiteral("no-cat.json"));
    QFile file(missingCat);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"id": 1, "app": "Notes", "window": "", "kind": "mid", "prefix": "abc", "truth3": "d"}])");
    file.close();
    const QString rowsPath = folder_->filePath(QStringLiteral("skipped-rows.json"));
    for (const std::optional<QString>& eval :
         {std::optional<QString>(), std::optional<QString>(folder_->filePath(QStringLiteral("absent.json"))),
          std::optional<QString>(missingCat)}) {
        SCOPED_TRACE(eval.value_or(QStringLiteral("none")).toStdString());
        const auto [code, report] = run(modelDir(), eval, rowsPath);
        EXPECT_EQ(code, 0);
        ASSERT_GE(report.size(), 2);
        EXPECT_EQ(report[report.size() - 2], std::string("(no --eval file: skipping latency/accuracy)"));
        EXPECT_EQ(report.back(), std::string("== summary: 11 passed, 0 failed"));
        EXPECT_FALSE(joined(report).find("RESULT memory") != std::string::npos);
        EXPECT_FALSE(QFile::exists(rowsPath));
    }
}

// An evaluation set that selects nothing prints every figure as zero and writes an empty array.
TEST_F(EngineSelfTestRun, emptySelectionPrintsZeros)
{
    const QString rowsPath = folder_->filePath(QStringLiteral("empty-rows.json"));
    const auto [code, report] = run(modelDir(), evalFile(), rowsPath, 0);
    EXPECT_EQ(code, 0);
    EXPECT_THAT(report, testing::Contains(std::string(
                            "RESULT warm_8tok_ms median=0.0 p95=0.0  (ttft median 0.0)  prefix reuse 0% of prompt tokens")));
    EXPECT_THAT(report, testing::Contains(std::string("RESULT cold_8tok_ms median=0.0 p95=0.0  (ttft median 0.0)")));
    EXPECT_THAT(report, testing::Contains(std::string(
                            "RESULT accuracy_char_overlap all=0.0% mid-word=0.0% boundary=0.0% (n=0)  discarded_by_filter=0/0")));
    QFile rowsFile(rowsPath);
    ASSERT_TRUE(rowsFile.open(QIODevice::ReadOnly));
    const QJsonDocument rows = QJsonDocument::fromJson(rowsFile.readAll());
    EXPECT_TRUE(rows.isArray());
    EXPECT_TRUE(rows.array().isEmpty());
}

TEST_F(EngineSelfTestRun, folderThatDoesNotLoadPrintsOneLine)
{
    QTemporaryDir empty;
    const auto [code, report] = run(empty.path(), evalFile(), std::nullopt);
    EXPECT_EQ(code, 2);
    ASSERT_EQ(report.size(), 1) << joined(report);
    EXPECT_THAT(report.front(), StartsWith(std::string("LOAD FAILED: loadFailed(\"")));
    EXPECT_THAT(report.front(), testing::EndsWith(std::string("\")")));
}

} // namespace
} // namespace moxly
