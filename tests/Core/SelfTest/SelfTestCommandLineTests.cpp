#include "Core/SelfTest/SelfTest.h"
#include "TestSupport/QtPrinters.h"

#include <QDir>
#include <gtest/gtest.h>

#include <limits>

namespace moxly {
namespace {

using Mode = SelfTest::Mode;

QStringList args(std::initializer_list<const char*> list)
{
    QStringList out{QStringLiteral("/usr/bin/moxly")};
    for (const char* a : list)
        out.append(QString::fromUtf8(a));
    return out;
}

TEST(SelfTestCommandLine, noModeWhenNoFlagOrFlagWithoutItsArgument)
{
    for (const QStringList& a : {QStringList{}, args({}), args({"--verbose", "x"}), args({"--selftest-engine"}),
                                 args({"--selftest-download"}), args({"--selftest-logic=1"}), args({"--SELFTEST-LOGIC"}),
                                 args({"--selftest-log"}), args({"-selftest-complete"}), args({"--eval", "--selftest-engine"})})
        EXPECT_FALSE(SelfTest::requested(a).has_value()) << a.join(u' ').toStdString();
}

TEST(SelfTestCommandLine, firstApplicableRuleDecides)
{
    struct Case {
        QStringList arguments;
        Mode mode;
        QString modelID;   // download
        QString modelDir;  // engine
    };
    const Case cases[] = {
        {args({"--selftest-logic"}), Mode::logic, {}, {}},
        // Logic wins even where it stands as another flag's value.
        {args({"--selftest-download", "--selftest-logic"}), Mode::logic, {}, {}},
        {args({"--selftest-engine", "/m", "--selftest-complete", "--selftest-logic"}), Mode::logic, {}, {}},
        // Complete wins over download and engine in any order.
        {args({"--selftest-download", "mox-fast", "--selftest-complete"}), Mode::complete, {}, {}},
        {args({"--selftest-complete", "--selftest-engine", "/m"}), Mode::complete, {}, {}},
        // A download flag standing last falls through to the engine flag.
        {args({"--selftest-engine", "/models/a", "--selftest-download"}), Mode::engine, {}, "/models/a"},
        // The element after the flag is taken whatever it looks like.
        {args({"--selftest-download", "--selftest-engine", "/m"}), Mode::download, "--selftest-engine", {}},
        // Two download flags: the first and its value.
        {args({"--selftest-download", "mox-lite", "--selftest-download", "mox-plus"}), Mode::download, "mox-lite", {}},
        {args({"--selftest-download", "mox-fast", "--selftest-engine", "/m"}), Mode::download, "mox-fast", {}},
        {args({"--selftest-engine", "/a", "--selftest-engine", "/b"}), Mode::engine, {}, "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const auto request = SelfTest::requested(c.arguments);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->mode, c.mode);
        EXPECT_EQ(request->modelID, c.modelID);
        EXPECT_EQ(request->modelDir, c.modelDir);
    }
}

TEST(SelfTestCommandLine, engineFolderIsMadeAbsolute)
{
    const auto request = SelfTest::requested(args({"--selftest-engine", "models/q"}));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->modelDir, QDir::current().absoluteFilePath(QStringLiteral("models/q")));
}

TEST(SelfTestCommandLine, engineOptionsAreLookedUpOnTheirOwn)
{
    struct Case {
        QStringList arguments;
        std::optional<QString> eval;
        std::optional<QString> out;
    };
    const Case cases[] = {
        {args({"--selftest-engine", "/m"}), std::nullopt, std::nullopt},
        {args({"--selftest-engine", "/m", "--eval", "e.jsonl", "--out", "r.json"}), "e.jsonl", "r.json"},
        {args({"--out", "r.json", "--selftest-engine", "/m", "--eval"}), std::nullopt, "r.json"},
        // "--eval" directly followed by "--out": the evaluation path is "--out"; the output
        // option is the element after that "--out".
        {args({"--selftest-engine", "/m", "--eval", "--out", "r.json"}), "--out", "r.json"},
        {args({"--selftest-engine", "/m", "--eval", "--out"}), "--out", std::nullopt},
        {args({"--selftest-engine", "/m", "--eval", "a", "--eval", "b"}), "a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const auto request = SelfTest::requested(c.arguments);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->evalPath, c.eval);
        EXPECT_EQ(request->outPath, c.out);
    }
}

TEST(SelfTestCommandLine, caseCountForms)
{
    struct Case {
        std::optional<QString> value;
        int64_t count;
    };
    const Case cases[] = {
        {"20", 20},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", 50},
        {"99999999999999999999", 50},
        {"7.5", 50},
        {"abc", 50},
        {"", 50},
        {" 5", 50},
        {"5 ", 50},
        {"+", 50},
        {"+-5", 50},
        {"1e3", 50},
        {QStringLiteral(u"٣"), 50},  // an Arabic-Indic digit is no 0-9
        {std::nullopt, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelfTest::caseCount(c.value), c.count) << SelfTest::described(c.value).toStdString();

    // Through the command line: absent, standing last, and present.
    EXPECT_EQ(SelfTest::requested(args({"--selftest-engine", "/m"}))->cases, 50);
    EXPECT_EQ(SelfTest::requested(args({"--selftest-engine", "/m", "--cases"}))->cases, 50);
    EXPECT_EQ(SelfTest::requested(args({"--cases", "12", "--selftest-engine", "/m"}))->cases, 12);
}

TEST(SelfTestCommandLine, seedOfTheLogicMode)
{
    EXPECT_EQ(SelfTest::requested(args({"--selftest-logic"}))->seed, std::nullopt);
    EXPECT_EQ(SelfTest::requested(args({"--selftest-logic", "--seed", "42"}))->seed, QStringLiteral("42"));
    EXPECT_EQ(SelfTest::requested(args({"--seed", "--selftest-logic"}))->seed, QStringLiteral("--selftest-logic"));
}

TEST(SelfTestCommandLine, negativeCaseCountCannotRun)
{
    testing::internal::CaptureStdout();
    SelfTest::Request request;
    request.mode = Mode::engine;
    request.modelDir = QStringLiteral("/nowhere");
    request.cases = -3;
    const int code = SelfTest::run(request);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "--cases must be 0 or more (got -3)\n");
}

} // namespace
} // namespace moxly
