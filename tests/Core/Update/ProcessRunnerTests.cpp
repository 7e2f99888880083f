// Running helper programs: exit codes, whole output, unread errors, deadlines and start failures.
#include "Core/Update/ProcessRunner.h"
#include "TestSupport/TempDir.h"
#include "UpdateFixtures.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace moxly {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

ProcessRunner::Result shell(const char* script, std::chrono::milliseconds timeout = 30s)
{
    return ProcessRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)}, timeout);
}

TEST(ProcessRunner, ExitStatusAndOutput)
{
    struct Case {
        const char* script;
        int status;
        const char* output;
    };
    const Case cases[] = {
        {"printf 'hello'", 0, "hello"},
        {"echo out; echo err >&2; exit 3", 3, "out\n"},
        {"exit 255", 255, ""},
        {"kill -TERM $$", 128 + SIGTERM, ""},
    };
    for (const Case& c : cases) {
        const ProcessRunner::Result r = shell(c.script);
        EXPECT_EQ(r.status, c.status) << c.script;
        EXPECT_EQ(r.output.toStdString(), c.output) << c.script;
    }
}

TEST(ProcessRunner, ChildGetsTheArgumentsAndItsEnvironment)
{
    qputenv("MOXLY_RUNNER_TEST", "kept");
    qputenv("GH_PROMPT_DISABLED", "0");
    const ProcessRunner::Result r = ProcessRunner::run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$1\" \"$2\" \"$GH_PROMPT_DISABLED\" \"$PATH\" \"$MOXLY_RUNNER_TEST\""),
         QStringLiteral("sh"), QStringLiteral("two words"), QStringLiteral("$HOME;`x`")},
        30s);
    qunsetenv("MOXLY_RUNNER_TEST");
    qunsetenv("GH_PROMPT_DISABLED");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.toStdString(),
              std::string("two words|$HOME;`x`|1|") + ProcessRunner::childPath + "|kept|");
}

TEST(ProcessRunner, LargeOutputArrivesWholeAndLargeErrorsDoNotBlock)
{
    TempDir dir;
    QByteArray data(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& c : data)
        c = char(random.bounded(256));
    test::writeFile(dir.file(QStringLiteral("data")), data);

    const ProcessRunner::Result out = ProcessRunner::run(QStringLiteral("/bin/cat"), {dir.file(QStringLiteral("data"))}, 30s);
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(out.output == data) << "got " << out.output.size() << " bytes";

    // Nobody reads the errors: a child writing 1 MiB of them still runs to its end. Were they
    // sent to an unread pipe, it would block until the deadline and end by SIGTERM.
    const ProcessRunner::Result err = shell("head -c 1048576 /dev/zero >&2; echo done", 30s);
    EXPECT_EQ(err.status, 0);
    EXPECT_EQ(err.output.toStdString(), "done\n");
}

TEST(ProcessRunner, ChildIgnoringTerminationIsKilledAfterTheGrace)
{
    TempDir dir;
    const QString pidFile = dir.file(QStringLiteral("pid"));
    test::writeScript(dir.file(QStringLiteral("stubborn")), "trap '' TERM\necho $$ > \"$1\"\necho started\nexec sleep 60\n");

    // The script says "started" once its trap is set. A child that did not get that far before the
    // deadline (a very busy machine) is tried again with a longer one.
    ProcessRunner::Result r;
    std::chrono::steady_clock::duration took{};
    std::chrono::seconds timeout = 1s;
    for (; timeout <= 16s; timeout *= 4) {
        const auto began = std::chrono::steady_clock::now();
        r = ProcessRunner::run(dir.file(QStringLiteral("stubborn")), {pidFile}, timeout);
        took = std::chrono::steady_clock::now() - began;
        if (r.output.contains("started"))
            break;
    }

    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_EQ(r.output.toStdString(), "started\n");
    const pid_t pid = pid_t(test::readFile(pidFile).trimmed().toInt());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1) << "the child is gone";
    EXPECT_EQ(errno, ESRCH);
    // Bounded: the deadline, the grace, and a generous allowance for a loaded machine.
    EXPECT_GE(took, timeout + ProcessRunner::killGrace);
    EXPECT_LT(took, timeout + ProcessRunner::killGrace + 10s);
}

TEST(ProcessRunner, OutputHeldOpenByAGrandchildIsCutOff)
{
    // The child ends at once, but a background grandchild keeps its standard output open.
    const auto began = std::chrono::steady_clock::now();
    const ProcessRunner::Result r = shell("sleep 6 & echo hi", 30s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.toStdString(), "hi\n");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 6s) << "did not wait for the grandchild";
}

TEST(ProcessRunner, AChildBeyondItsLimitsIsStopped)
{
    // Writes 64 KiB at a time, with a pause, until it is stopped: without limits only the 30 s
    // deadline would end it. Each piece written is noted in a file.
    TempDir dir;
    const QString notes = dir.file(QStringLiteral("pieces"));
    const QByteArray writer = "while :; do head -c 65536 /dev/zero || exit 9; echo >> \"$1\"; sleep 0.01; done\n";
    test::writeScript(dir.file(QStringLiteral("writer")), writer);
    auto pieces = [&] { return test::readFile(notes).count('\n'); };

    ProcessRunner::Limits output;
    output.maxOutputBytes = 256 * 1024;
    ProcessRunner::Result r = ProcessRunner::run(dir.file(QStringLiteral("writer")), {notes}, 30s, output);
    EXPECT_TRUE(r.overLimit);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.output.size(), output.maxOutputBytes) << "the output is cut at the limit";

    // A watch over what the child writes elsewhere: here, the pieces it notes.
    QFile::remove(notes);
    ProcessRunner::Limits watched;
    watched.withinLimits = [&] { return pieces() < 8; };
    r = ProcessRunner::run(dir.file(QStringLiteral("writer")), {notes}, 30s, watched);
    EXPECT_TRUE(r.overLimit);
    EXPECT_NE(r.status, 0);
    const qsizetype stoppedAt = pieces();
    EXPECT_GE(stoppedAt, 8);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(pieces(), stoppedAt) << "the child is gone";

    // Within its limits a child runs to its end as without them.
    r = shell("printf 'hello'", 30s);
    const ProcessRunner::Result limited = ProcessRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf 'hello'")},
                                                             30s, {5, [] { return true; }});
    EXPECT_EQ(limited.status, 0);
    EXPECT_EQ(limited.output, r.output);
    EXPECT_FALSE(limited.overLimit);
}

TEST(ProcessRunner, ChildThatCannotStart)
{
    TempDir dir;
    test::writeFile(dir.file(QStringLiteral("plain")), "echo not executable\n");
    for (const QString& path : {dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("plain")), dir.path()}) {
        const ProcessRunner::Result r = ProcessRunner::run(path, {}, 5s);
        EXPECT_EQ(r.status, -1) << path.toStdString();
        EXPECT_TRUE(r.output.isEmpty());
    }
}

TEST(ProcessRunner, GhPathTakesTheFirstExecutableFile)
{
    TempDir dir;
    test::writeFile(dir.file(QStringLiteral("plain/gh")), "");
    QDir().mkpath(dir.file(QStringLiteral("folder/gh")));
    test::writeScript(dir.file(QStringLiteral("one/gh")), "exit 0\n");
    test::writeScript(dir.file(QStringLiteral("two/gh")), "exit 0\n");
    const QStringList candidates{dir.file(QStringLiteral("missing/gh")), dir.file(QStringLiteral("plain/gh")),
                                 dir.file(QStringLiteral("folder/gh")), dir.file(QStringLiteral("one/gh")),
                                 dir.file(QStringLiteral("two/gh"))};
    EXPECT_EQ(ProcessRunner::ghPath(candidates), dir.file(QStringLiteral("one/gh")));
    EXPECT_EQ(ProcessRunner::ghPath(candidates.mid(0, 3)), std::nullopt);
    EXPECT_EQ(ProcessRunner::ghCandidates(),
              QStringList({QStringLiteral("/opt/homebrew/bin/gh"), QStringLiteral("/usr/local/bin/gh"), QStringLiteral("/usr/bin/gh")}));
}

} // namespace
} // namespace moxly
