// The install helper on temp folders: a `sleep` stands in for the running application, small
// scripts for the old and new versions, and stubs on PATH make single steps fail.
#include "Core/Update/InstallScript.h"
#include "Core/Update/UpdateResult.h"
#include "TestSupport/TempDir.h"
#include "UpdateFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace moxly {
namespace {

// Waits for a condition the processes under test bring about, for at most 30 s.
bool eventually(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class InstallScriptTest : public ::testing::Test {
protected:
    InstallScriptTest()
    {
        // Blanks, a dollar sign and backquotes in every path the script handles.
        root = dir.file(QStringLiteral("Apps $HOME `id` x"));
        dest = root + QStringLiteral("/Moxly.app");
        stage = dir.file(QStringLiteral("tmp $x/moxly-stage-1"));
        staged = stage + QStringLiteral("/unpacked/Moxly.app");
        script = stage + u'/' + QLatin1String(InstallScript::fileName);
        result = dir.file(QStringLiteral("state/update-result"));
        log = dir.file(QStringLiteral("started.log"));
        stubs = dir.file(QStringLiteral("stubs"));
        QDir().mkpath(QFileInfo(result).path());
        lay();
    }

    // The installed 1.4 (with the built swapper), the staged 1.5 and the script, afresh.
    void lay()
    {
        QDir(root).removeRecursively();
        QDir(stage).removeRecursively();
        QDir(stubs).removeRecursively();
        QDir().mkpath(stubs);
        QFile::remove(result);
        QFile::remove(log);
        test::writeAppFolder(dest, "echo old >> \"$TEST_LOG\"\n", QStringLiteral("1.4"));
        QDir().mkpath(dest + QStringLiteral("/libexec"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(MOXLY_EXCHANGE_PROGRAM), exchanger()));
        test::writeAppFolder(staged, "echo new >> \"$TEST_LOG\"\nprintf 'version=1.5\\nstate=started\\n' > \"$TEST_RESULT\"\n",
                             QStringLiteral("1.5"));
        QString error;
        EXPECT_TRUE(InstallScript::write(script, &error)) << error.toStdString();
    }
    QString exchanger() const { return dest + u'/' + QLatin1String(InstallScript::exchangeProgram); }
    // Replaces the installed swapper with a script.
    void stubExchanger(const QByteArray& body)
    {
        QFile::remove(exchanger());
        test::writeScript(exchanger(), body);
    }
    // What lies beside the installed folder.
    QStringList besideDest() const { return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System); }

    ~InstallScriptTest() override
    {
        if (running.state() != QProcess::NotRunning) {
            running.kill();
            running.waitForFinished();
        }
    }

    // Starts the script for the process `pid` with the given limits (seconds).
    void start(qint64 pid, int quitLimit = 60, int startLimit = 30)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), stubs + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("TEST_LOG"), log);
        env.insert(QStringLiteral("TEST_RESULT"), result);
        for (const auto& [name, value] : extraEnvironment)
            env.insert(name, value);
        helper.setProcessEnvironment(env);
        helper.setProgram(QLatin1String(InstallScript::shell));
        InstallScript::Arguments a{pid, staged, dest, result, QStringLiteral("1.5")};
        QStringList arguments = InstallScript::commandLine(script, a).mid(1);
        arguments << QString::number(quitLimit) << QString::number(startLimit);
        helper.setArguments(arguments);
        helper.start();
        ASSERT_TRUE(helper.waitForStarted());
    }
    // Runs the script to its end for an application that has already quit.
    void run(int startLimit = 30)
    {
        start(gonePid(), 60, startLimit);
        ASSERT_TRUE(helper.waitForFinished(60'000));
    }
    // The id of a process that has ended.
    static qint64 gonePid()
    {
        QProcess p;
        p.start(QStringLiteral("/bin/true"));
        p.waitForFinished();
        return p.processId() ? p.processId() : 999999;
    }

    QString version() const { return test::readJsonObject(dest + QStringLiteral("/app-info.json")).value(QLatin1String("version")).toString(); }
    std::optional<UpdateResult> outcome() const { return UpdateResult::read(result); }
    bool exists(const QString& path) const { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }
    // Waits until the started versions are `expected` (one name a line).
    void expectStarted(const QByteArray& expected)
    {
        EXPECT_TRUE(eventually([&] { return test::readFile(log) == expected; })) << test::readFile(log).toStdString();
    }

    test::TempDir dir;
    QString root, dest, stage, staged, script, result, log, stubs;
    QProcess helper;
    QProcess running;
    std::vector<std::pair<QString, QString>> extraEnvironment;
};

TEST_F(InstallScriptTest, WaitsForTheQuitThenSwapsAndKeepsTheNewVersion)
{
    running.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted());
    start(running.processId());
    ASSERT_TRUE(eventually([&] { return outcome() && outcome()->state == UpdateResult::State::waiting; }));
    EXPECT_EQ(version(), QStringLiteral("1.4")) << "nothing moves while the application runs";
    EXPECT_FALSE(exists(dest + QStringLiteral(".new")));

    running.kill();
    running.waitForFinished();
    ASSERT_TRUE(helper.waitForFinished(60'000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(version(), QStringLiteral("1.5"));
    EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::installed, {}}));
    EXPECT_EQ(besideDest(), QStringList{QStringLiteral("Moxly.app")});
    EXPECT_FALSE(exists(stage)) << "the stage and the script in it are gone";
    EXPECT_TRUE(exists(QFileInfo(stage).path())) << "nothing above the stage";
    expectStarted("new\n");
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/bin/moxly")).isExecutable());
}

TEST_F(InstallScriptTest, WhatLiesBesideTheFolderIsLeftAlone)
{
    // Names an earlier helper used, and a folder of the user's.
    test::writeFile(dest + QStringLiteral(".old/junk"), "old");
    test::writeFile(dest + QStringLiteral(".new/junk"), "new");
    test::writeFile(root + QStringLiteral("/keyrings/login.keyring"), "secret");
    run();
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(version(), QStringLiteral("1.5"));
    EXPECT_FALSE(exists(dest + QStringLiteral("/junk")));
    EXPECT_EQ(test::readFile(dest + QStringLiteral(".old/junk")), "old");
    EXPECT_EQ(test::readFile(dest + QStringLiteral(".new/junk")), "new");
    EXPECT_EQ(test::readFile(root + QStringLiteral("/keyrings/login.keyring")), "secret");
    EXPECT_EQ(besideDest(), (QStringList{QStringLiteral("keyrings"), QStringLiteral("Moxly.app"),
                                         QStringLiteral("Moxly.app.new"), QStringLiteral("Moxly.app.old")}));
}

TEST_F(InstallScriptTest, SwapsByRenamingWhereTheFileSystemCannotExchange)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"no swapper installed", [&] { QFile::remove(exchanger()); }},
        {"the swapper cannot swap here", [&] { stubExchanger("exit 3\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay();
        c.setUp();
        run();
        EXPECT_EQ(helper.exitCode(), 0);
        EXPECT_EQ(version(), QStringLiteral("1.5"));
        EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::installed, {}}));
        EXPECT_EQ(besideDest(), QStringList{QStringLiteral("Moxly.app")});
        expectStarted("new\n");
    }
}

TEST_F(InstallScriptTest, ANewVersionThatNeverStartsIsReplacedByTheOldOne)
{
    // Runs, but never reports that it started.
    test::writeScript(staged + QStringLiteral("/bin/moxly"), "exec sleep 600\n");
    run(1);
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_EQ(version(), QStringLiteral("1.4"));
    EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::failed, QStringLiteral("Moxly 1.5 didn't start.")}));
    EXPECT_EQ(besideDest(), QStringList{QStringLiteral("Moxly.app")});
    EXPECT_FALSE(exists(stage));
    expectStarted("old\n");
}

TEST_F(InstallScriptTest, AFailedStepLeavesTheOldVersionInPlace)
{
    struct Case {
        const char* name;
        const char* stub;  // file name in stubs/, or "exchange" for the installed swapper
        QByteArray body;
        const char* reason;
        bool cannotExchange = false;  // the swapper says the file system cannot swap in one step
    };
    const char* notInPlace = "the new version couldn't be put in place.";
    const Case cases[] = {
        {"copy fails", "cp", "exit 1\n", "the new version couldn't be copied."},
        {"copy stops halfway", "cp", "mkdir -p \"$4/bin\"; echo partial > \"$4/bin/moxly\"; exit 1\n",
         "the new version couldn't be copied."},
        {"the swap fails", "exchange", "exit 1\n", notInPlace},
        {"renaming: the old version cannot move aside", "mv",
         "[ \"$1\" = -T ] && case $4 in */displaced-1) exit 1 ;; esac\nexec /bin/mv \"$@\"\n", notInPlace, true},
        {"renaming: the new version cannot move in", "mv",
         "[ \"$1\" = -T ] && case $3 in *.update-*/Moxly.app) exit 1 ;; esac\nexec /bin/mv \"$@\"\n", notInPlace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay();
        if (c.cannotExchange)
            stubExchanger("exit 3\n");
        if (QByteArray(c.stub) == "exchange")
            stubExchanger(c.body);
        else
            test::writeScript(stubs + u'/' + QLatin1String(c.stub), c.body);

        run();
        EXPECT_EQ(helper.exitCode(), 1);
        EXPECT_EQ(version(), QStringLiteral("1.4"));
        EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::failed, QString::fromUtf8(c.reason)}));
        EXPECT_EQ(besideDest(), QStringList{QStringLiteral("Moxly.app")}) << "the helper's own folder is gone";
        EXPECT_FALSE(exists(stage));
        expectStarted("old\n");
    }
}

TEST_F(InstallScriptTest, AFailedUndoIsReportedWithWhereTheOldVersionLies)
{
    // Renaming: the new version cannot move in, and the old one cannot move back either.
    stubExchanger("exit 3\n");
    test::writeScript(stubs + QStringLiteral("/mv"),
                      "[ \"$1\" = -T ] && case $3 in *.update-*/Moxly.app|*/displaced-1) exit 1 ;; esac\nexec /bin/mv \"$@\"\n");
    run();
    EXPECT_EQ(helper.exitCode(), 1);
    const QStringList beside = besideDest();
    ASSERT_EQ(beside.size(), 1);
    ASSERT_TRUE(beside[0].startsWith(QStringLiteral("Moxly.app.update-"))) << beside[0].toStdString();
    const QString kept = root + u'/' + beside[0] + QStringLiteral("/displaced-1");
    EXPECT_EQ(test::readJsonObject(kept + QStringLiteral("/app-info.json")).value(QLatin1String("version")), QLatin1String("1.4"));
    EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::failed,
                                       QStringLiteral("Moxly's folder couldn't be put back: the old version is in ") + kept + u'.'}));
    EXPECT_FALSE(exists(log)) << "nothing started";
}

TEST_F(InstallScriptTest, KilledAtAnyStepItLeavesAWholeFolderInPlace)
{
    // Only a one-step swap leaves no moment without the folder.
    QDir().mkpath(dir.file(QStringLiteral("probe/a")));
    QDir().mkpath(dir.file(QStringLiteral("probe/b")));
    if (QProcess::execute(QStringLiteral(MOXLY_EXCHANGE_PROGRAM),
                          {dir.file(QStringLiteral("probe/a")), dir.file(QStringLiteral("probe/b"))}) == 3)
        GTEST_SKIP() << "the temporary folder's file system cannot swap two folders in one step";

    // Every command that creates, copies, moves, swaps or removes runs through a stub that ends the
    // helper with SIGKILL right after its Nth such command; N grows until the helper finishes.
    const QString count = dir.file(QStringLiteral("commands"));
    const QString pidFile = dir.file(QStringLiteral("helper-pid"));
    auto wrapper = [&](const QString& real) {
        return "\"" + QFile::encodeName(real) + "\" \"$@\"\nstatus=$?\n"
               "n=$(( $(cat \"$KILL_COUNT\" 2>/dev/null || echo 0) + 1 ))\necho \"$n\" > \"$KILL_COUNT\"\n"
               "if [ \"$n\" -eq \"$KILL_AT\" ]; then\n"
               "  while [ ! -s \"$KILL_PID\" ]; do sleep 0.02; done\n"
               "  kill -9 \"$(cat \"$KILL_PID\")\"\nfi\nexit $status\n";
    };
    bool finished = false;
    for (int n = 1; n <= 40 && !finished; ++n) {
        SCOPED_TRACE(n);
        lay();
        QFile::remove(count);
        QFile::remove(pidFile);
        for (const char* command : {"mv", "cp", "rm", "mktemp"})
            test::writeScript(stubs + u'/' + QLatin1String(command), wrapper(QStringLiteral("/bin/") + QLatin1String(command)));
        const QString realExchanger = dir.file(QStringLiteral("moxly-exchange"));
        QFile::remove(realExchanger);
        ASSERT_TRUE(QFile::copy(QStringLiteral(MOXLY_EXCHANGE_PROGRAM), realExchanger));
        stubExchanger(wrapper(realExchanger));
        extraEnvironment = {{QStringLiteral("KILL_COUNT"), count},
                            {QStringLiteral("KILL_AT"), QString::number(n)},
                            {QStringLiteral("KILL_PID"), pidFile}};

        start(gonePid());
        test::writeFile(pidFile, QByteArray::number(helper.processId()));
        ASSERT_TRUE(helper.waitForFinished(60'000));
        finished = helper.exitStatus() == QProcess::NormalExit;

        // A whole version stands in place; when it is the new one and it has not started yet, the
        // old one is whole beside it.
        ASSERT_TRUE(QFileInfo(dest + QStringLiteral("/bin/moxly")).isExecutable()) << besideDest().join(u' ').toStdString();
        const QString v = version();
        ASSERT_TRUE(v == QStringLiteral("1.4") || v == QStringLiteral("1.5")) << v.toStdString();
        const bool started = test::readFile(log).contains("new");
        if (v == QStringLiteral("1.5") && !started) {
            bool oldKept = false;
            for (const QString& name : besideDest())
                oldKept = oldKept || test::readJsonObject(root + u'/' + name + QStringLiteral("/Moxly.app/app-info.json"))
                                             .value(QLatin1String("version")) == QLatin1String("1.4");
            EXPECT_TRUE(oldKept) << besideDest().join(u' ').toStdString();
        }
    }
    EXPECT_TRUE(finished) << "the helper ran to its end once no step was killed";
    EXPECT_EQ(version(), QStringLiteral("1.5"));
}

TEST_F(InstallScriptTest, AnUnwritableParentLeavesTheOldVersionInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    QFile::setPermissions(root, QFile::ReadOwner | QFile::ExeOwner);
    run();
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_EQ(version(), QStringLiteral("1.4"));
    EXPECT_EQ(outcome()->reason, QStringLiteral("no folder for the new version could be made beside the installed one."));
    expectStarted("old\n");
}

TEST_F(InstallScriptTest, AnApplicationThatDoesNotQuitIsLeftUntouched)
{
    running.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted());
    start(running.processId(), 1);
    ASSERT_TRUE(helper.waitForFinished(60'000));
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::failed, QStringLiteral("Moxly didn't quit.")}));
    EXPECT_EQ(version(), QStringLiteral("1.4"));
    EXPECT_TRUE(exists(staged));
    EXPECT_FALSE(exists(dest + QStringLiteral(".new")));
    EXPECT_FALSE(exists(log)) << "nothing started";
}

} // namespace
} // namespace moxly
