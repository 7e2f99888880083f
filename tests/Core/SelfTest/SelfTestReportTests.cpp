#include "Core/Local/TokenHealing.h"
#include "Core/SelfTest/SelfTest.h"
#include "TestSupport/QtPrinters.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>

namespace moxly {
namespace {

std::string captured(const std::function<void()>& fn)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(SelfTestReport, checkLinesAndCounters)
{
    SelfTest::passed = 0;
    SelfTest::failed = 0;
    int detailCalls = 0;
    const std::string out = captured([&] {
        SelfTest::check(true, QStringLiteral("a: \"quoted\" name"), [&] { ++detailCalls; return QStringLiteral("x"); });
        SelfTest::check(false, QStringLiteral("no detail"));
        SelfTest::check(false, QStringLiteral("with detail"), [&] { ++detailCalls; return QStringLiteral("3 mismatches"); });
        SelfTest::fail(QStringLiteral("bad repo should fail"));
        SelfTest::printSummary();
    });
    EXPECT_EQ(out, "  PASS  a: \"quoted\" name\n"
                   "  FAIL  no detail  \n"
                   "  FAIL  with detail  3 mismatches\n"
                   "  FAIL  bad repo should fail  \n"
                   "== summary: 1 passed, 3 failed\n");
    EXPECT_EQ(detailCalls, 1);  // the detail is produced only for the failing check
    EXPECT_EQ(SelfTest::passed, 1);
    EXPECT_EQ(SelfTest::failed, 3);
}

TEST(SelfTestReport, textForms)
{
    EXPECT_EQ(SelfTest::quoted(QStringLiteral("He said \"go.\"\nC:\\tmp\t\r")),
              QStringLiteral("\"He said \\\"go.\\\"\\nC:\\\\tmp\\t\\r\""));
    EXPECT_EQ(SelfTest::quoted(QString(QChar(0)) + QChar(0x1B) + QChar(0x7F)), QStringLiteral("\"\\0\\u{1b}\\u{7f}\""));
    EXPECT_EQ(SelfTest::quoted(QStringLiteral(u"Café 🎉")), QStringLiteral(u"\"Café 🎉\""));
    EXPECT_EQ(SelfTest::described(std::optional<QString>()), QStringLiteral("nil"));
    EXPECT_EQ(SelfTest::described(std::optional<QString>(QStringLiteral("ckly"))), QStringLiteral("Optional(\"ckly\")"));
    EXPECT_EQ(SelfTest::described(QStringList{QStringLiteral(" qui"), QStringLiteral("a\"b")}),
              QStringLiteral("[\" qui\", \"a\\\"b\"]"));
    EXPECT_EQ(SelfTest::described(QStringList{}), QStringLiteral("[]"));
}

TEST(SelfTestReport, statesRunsErrorsAndNumbers)
{
    using Host = LocalEngineHost::State;
    EXPECT_EQ(SelfTest::described(Host::idle()), QStringLiteral("idle"));
    EXPECT_EQ(SelfTest::described(Host::loading(QStringLiteral("mox-fast"))), QStringLiteral("loading(\"mox-fast\")"));
    EXPECT_EQ(SelfTest::described(Host::ready(QStringLiteral("mox-lite"))), QStringLiteral("ready(\"mox-lite\")"));
    EXPECT_EQ(SelfTest::described(Host::failed(QStringLiteral("mox-lite"), QStringLiteral("Couldn't \"load\""))),
              QStringLiteral("failed(\"mox-lite\", \"Couldn't \\\"load\\\"\")"));
    EXPECT_EQ(SelfTest::described(ModelState::downloading(35, 100)), QStringLiteral("downloading(received: 35, total: 100)"));
    EXPECT_EQ(SelfTest::described(ModelState::failed(QStringLiteral("Not found."))), QStringLiteral("failed(\"Not found.\")"));
    EXPECT_EQ(SelfTest::described(ModelState::notInstalled()), QStringLiteral("notInstalled"));
    EXPECT_EQ(SelfTest::described(ModelState::installed()), QStringLiteral("installed"));

    EXPECT_EQ(SelfTest::described(std::optional<LocalEngineHost::LastRun>()), QStringLiteral("nil"));
    EXPECT_EQ(SelfTest::described(std::optional(LocalEngineHost::LastRun{QStringLiteral("Mox Fast"), 12.5, 4, 20, 31})),
              QStringLiteral("Optional((engine: \"Mox Fast\", ms: 12.5, tokens: 4, reused: 20, prompt: 31))"));

    EXPECT_EQ(SelfTest::described(LocalLLMError::loadFailed(QStringLiteral("no \"weights\""))),
              QStringLiteral("loadFailed(\"no \\\"weights\\\"\")"));
    EXPECT_EQ(SelfTest::described(LocalLLMError::notLoaded()), QStringLiteral("notLoaded"));

    const struct {
        double value;
        const char* text;
    } numbers[] = {{4000, "4000.0"}, {3999.9999, "3999.9999"}, {0.1 + 0.2, "0.30000000000000004"}, {0, "0.0"},
                   {-2.5, "-2.5"},   {1e20, "1e+20"},          {123456789012.25, "123456789012.25"}};
    for (const auto& n : numbers)
        EXPECT_EQ(SelfTest::shortest(n.value), QString::fromUtf8(n.text)) << n.text;
    EXPECT_EQ(SelfTest::wholeMs(3999.99), QStringLiteral("3999"));
}

TEST(SelfTestReport, commonPrefixOfCharacters)
{
    const auto common = [](const QString& a, const QString& b) {
        return TokenHealing::commonPrefixLength(SelfTest::characters(a), SelfTest::characters(b));
    };
    EXPECT_EQ(common(QStringLiteral("abc"), QStringLiteral("abd")), 2u);
    EXPECT_EQ(common(QStringLiteral("abc"), QStringLiteral("ab")), 2u);
    EXPECT_EQ(common(QString(), QStringLiteral("abc")), 0u);
    EXPECT_EQ(common(QString(), QString()), 0u);
    // A composed é equals e followed by the combining acute accent; an emoji with a skin tone is
    // one character.
    EXPECT_EQ(common(QStringLiteral(u"caf\u00E9!"), QStringLiteral(u"cafe\u0301!")), 5u);
    EXPECT_EQ(common(QStringLiteral(u"👍🏽x"), QStringLiteral(u"👍🏽y")), 1u);
    EXPECT_EQ(common(QStringLiteral(u"👍🏽"), QStringLiteral(u"👍")), 0u);
}

// The program itself: the flags select a mode before anything else starts, and the process
// ends with the mode's code after its report.
TEST(SelfTestReport, programEndsWithTheModesExitCode)
{
#ifndef MOXLY_PROGRAM
    GTEST_SKIP() << "built without the program";
#else
    const QString program = QStringLiteral(MOXLY_PROGRAM);
    struct Case {
        QStringList arguments;
        int code;
        QString lastLine;
    };
    const Case cases[] = {
        {{QStringLiteral("--selftest-download"), QStringLiteral("--selftest-engine"), QStringLiteral("/m")}, 2,
         QStringLiteral("unknown model id")},
        {{QStringLiteral("--selftest-engine"), QStringLiteral("/m"), QStringLiteral("--cases"), QStringLiteral("-1")}, 2,
         QStringLiteral("--cases must be 0 or more (got -1)")},
        {{QStringLiteral("--selftest-engine"), QStringLiteral("/m"), QStringLiteral("--selftest-logic"), QStringLiteral("--seed"),
          QStringLiteral("7")},
         0, QStringLiteral("== summary: 61 passed, 0 failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess process;
        process.start(program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(120000)) << program.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.code);
        EXPECT_EQ(process.readAllStandardError(), QByteArray());
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.last(), QString());  // every line ends in a line feed
        EXPECT_EQ(lines.at(lines.size() - 2), c.lastLine);
    }
#endif
}

} // namespace
} // namespace moxly
