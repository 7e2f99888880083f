#include "App/Relaunch.h"

#include "TestSupport/Files.h"
#include "TestSupport/TempDir.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace moxly {
namespace {

// The detached shell runs a stub program at a path full of shell syntax. The stub reports through
// a named pipe whether the old process was still there when it started, and with what arguments.
TEST(Relaunch, RunsTheProgramAtAnAwkwardPathOnlyAfterTheOldProcessEnded)
{
    test::TempDir dir;
    const QString folder = dir.file("My $HOME `id` \"quoted\" app");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = dir.file("report");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The old process: ends by itself after 2 s, so the shell has to wait for it.
    QProcess old;
    old.start("/bin/sleep", {"2"});
    ASSERT_TRUE(old.waitForStarted());
    const qint64 oldPid = old.processId();

    const QString stub = folder + "/moxly";
    test::writeFile(stub, QStringLiteral("#!/bin/sh\n"
                                         "if kill -0 %1 2>/dev/null; then state=alive; else state=gone; fi\n"
                                         "echo \"$state $# $0\" > '%2'\n")
                              .arg(oldPid)
                              .arg(fifo)
                              .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Opening the pipe for reading blocks until the stub opens it for writing.
    std::future<QByteArray> report = std::async(std::launch::async, [&] {
        QFile in(fifo);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("open failed");
    });
    ASSERT_TRUE(Relaunch::start(stub, oldPid));

    // Reaps the old process as soon as it ends, so that it is really gone.
    ASSERT_TRUE(old.waitForFinished(30000));
    if (report.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Unblock the reader before failing.
        QFile out(fifo);
        out.open(QIODevice::WriteOnly);
        FAIL() << "the stub never ran";
    }
    EXPECT_EQ(QString::fromUtf8(report.get()).trimmed(), QStringLiteral("gone 0 ") + stub);
}

TEST(Relaunch, ProgramAndProcessAreArgumentsNotShellText)
{
    const QStringList arguments = Relaunch::arguments("/a b/$(reboot)", 42);
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments[0], "-c");
    EXPECT_FALSE(arguments[1].contains("reboot"));
    EXPECT_EQ(arguments[2], "/a b/$(reboot)");
    EXPECT_EQ(arguments[3], "42");
    EXPECT_FALSE(Relaunch::start("/bin/true", 1, "/nonexistent/sh"));
}

} // namespace
} // namespace moxly
