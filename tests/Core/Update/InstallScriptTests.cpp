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

#include <iostream>
#include <memory>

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
    // What lies beside the installed folder, but for the install lock's file.
    QStringList besideDest() const
    {
        QStringList names = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(QFileInfo(InstallScript::lockPath(dest)).fileName());
        return names;
    }

    ~InstallScriptTest() override
    {
        if (running.state() != QProcess::NotRunning) {
            running.kill();
            running.waitForFinished();
        }
    }

    // Starts the script for the process `pid` with the given limits (seconds).
    void start(qint64 pid, int quitLimit = 60, int startLimit = 30) { start(helper, script, staged, pid, quitLimit, startLimit); }
    void start(QProcess& process, const QString& scriptPath, const QString& stagedPath, qint64 pid, int quitLimit = 60,
               int startLimit = 30)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), stubs + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("TEST_LOG"), log);
        env.insert(QStringLiteral("TEST_RESULT"), result);
        for (const auto& [name, value] : extraEnvironment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.setProgram(QLatin1String(InstallScript::shell));
        InstallScript::Arguments a{pid, stagedPath, dest, result, QStringLiteral("1.5"), QStringLiteral("1.4")};
        QStringList arguments = InstallScript::commandLine(scriptPath, a).mid(1);
        arguments << QString::number(quitLimit) << QString::number(startLimit);
        process.setArguments(arguments);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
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
    // Only a one-step swap leaves no moment without the folder; between the two renames of the
    // other way, a start of either version in the helper's folder puts a whole folder back.
    QDir().mkpath(dir.file(QStringLiteral("probe/a")));
    QDir().mkpath(dir.file(QStringLiteral("probe/b")));
    const bool canExchange = QProcess::execute(QStringLiteral(MOXLY_EXCHANGE_PROGRAM),
                                               {dir.file(QStringLiteral("probe/a")), dir.file(QStringLiteral("probe/b"))}) != 3;

    // Every command that creates, copies, moves, swaps or removes runs through a stub that ends the
    // helper with SIGKILL right after its Nth such command; N grows until the helper finishes.
    const QString count = dir.file(QStringLiteral("commands"));
    const QString pidFile = dir.file(QStringLiteral("helper-pid"));
    auto wrapper = [&](const QString& real) {
        return "exec 9>&-\n\"" + QFile::encodeName(real) + "\" \"$@\"\nstatus=$?\n"
               "n=$(( $(cat \"$KILL_COUNT\" 2>/dev/null || echo 0) + 1 ))\necho \"$n\" > \"$KILL_COUNT\"\n"
               "if [ \"$n\" -eq \"$KILL_AT\" ]; then\n"
               "  while [ ! -s \"$KILL_PID\" ]; do sleep 0.02; done\n"
               "  kill -9 \"$(cat \"$KILL_PID\")\"\nfi\nexit $status\n";
    };
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "swapped in one step" : "swapped by two renames");
        if (exchange && !canExchange) {
            std::cout << "the temporary folder's file system cannot swap two folders in one step\n";
            continue;
        }
        bool finished = false;
        int recovered = 0;
        for (int n = 1; n <= 40 && !finished; ++n) {
            SCOPED_TRACE(n);
            lay();
            QFile::remove(count);
            QFile::remove(pidFile);
            for (const char* command : {"mv", "cp", "rm", "mktemp"})
                test::writeScript(stubs + u'/' + QLatin1String(command), wrapper(QStringLiteral("/bin/") + QLatin1String(command)));
            QFile::remove(exchanger());
            if (exchange) {
                const QString realExchanger = dir.file(QStringLiteral("moxly-exchange"));
                QFile::remove(realExchanger);
                ASSERT_TRUE(QFile::copy(QStringLiteral(MOXLY_EXCHANGE_PROGRAM), realExchanger));
                stubExchanger(wrapper(realExchanger));
            }
            extraEnvironment = {{QStringLiteral("KILL_COUNT"), count},
                                {QStringLiteral("KILL_AT"), QString::number(n)},
                                {QStringLiteral("KILL_PID"), pidFile}};

            start(gonePid());
            test::writeFile(pidFile, QByteArray::number(helper.processId()));
            ASSERT_TRUE(helper.waitForFinished(60'000));
            finished = helper.exitStatus() == QProcess::NormalExit;
            ASSERT_TRUE(eventually([&] { return !InstallScript::isRunning(dest); })) << "the lock ends with the helper";

            if (!exists(dest)) {
                // Killed between the renames: the next start, of either version, from where it lies.
                ASSERT_FALSE(exchange);
                QStringList leftovers = besideDest();
                ASSERT_EQ(leftovers.size(), 1) << leftovers.join(u' ').toStdString();
                const QString work = root + u'/' + leftovers[0];
                const QString from = work + (n % 2 ? QStringLiteral("/Moxly.app") : QStringLiteral("/displaced-1"));
                const QString other = work + (n % 2 ? QStringLiteral("/displaced-1") : QStringLiteral("/Moxly.app"));
                const QString fromVersion = n % 2 ? QStringLiteral("1.5") : QStringLiteral("1.4");
                const QString otherVersion = n % 2 ? QStringLiteral("1.4") : QStringLiteral("1.5");
                QString installed;
                EXPECT_EQ(InstallScript::recoverInterrupted(from + QStringLiteral("/bin/moxly"), QStringLiteral("app.moxly.Moxly"), &installed),
                          QStringLiteral("An update was interrupted: Moxly %1 is back in %2. Moxly %3 is in %4.")
                              .arg(fromVersion, dest, otherVersion, other));
                EXPECT_EQ(installed, dest);
                EXPECT_EQ(version(), fromVersion);
                ++recovered;
            }

            // A whole version stands in place; when it is the new one and it has not started yet, the
            // old one is whole beside it.
            ASSERT_TRUE(QFileInfo(dest + QStringLiteral("/bin/moxly")).isExecutable()) << besideDest().join(u' ').toStdString();
            const QString v = version();
            ASSERT_TRUE(v == QStringLiteral("1.4") || v == QStringLiteral("1.5")) << v.toStdString();
            const bool started = test::readFile(log).contains("new");
            if (v == QStringLiteral("1.5") && !started) {
                bool oldKept = false;
                for (const QString& name : besideDest())
                    for (const QString& inside : QDir(root + u'/' + name).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                        oldKept = oldKept || test::readJsonObject(root + u'/' + name + u'/' + inside + QStringLiteral("/app-info.json"))
                                                 .value(QLatin1String("version")) == QLatin1String("1.4");
                EXPECT_TRUE(oldKept) << besideDest().join(u' ').toStdString();
            }
        }
        EXPECT_TRUE(finished) << "the helper ran to its end once no step was killed";
        EXPECT_EQ(version(), QStringLiteral("1.5"));
        EXPECT_EQ(recovered, exchange ? 0 : 1) << "one kill point lies between the two renames";
    }
}

TEST_F(InstallScriptTest, AStartFromAnInterruptedSwapPutsAWholeFolderBack)
{
    const QString work = root + QStringLiteral("/Moxly.app.update-Ab12Cd");
    const QString newOne = work + QStringLiteral("/Moxly.app");
    const QString oldOne = work + QStringLiteral("/displaced-1");
    const QString appId = QStringLiteral("app.moxly.Moxly");
    struct Case {
        const char* name;
        QString program;
        std::function<void()> setUp;
        std::optional<QString> told;
        QString inPlace;  // the version at dest afterwards; empty: none
    };
    std::unique_ptr<test::HeldLock> lock;
    const Case cases[] = {
        {"the new version started", newOne + QStringLiteral("/bin/moxly"), [] {},
         QStringLiteral("An update was interrupted: Moxly 1.5 is back in %1. Moxly 1.4 is in %2.").arg(dest, oldOne),
         QStringLiteral("1.5")},
        {"the old version started", oldOne + QStringLiteral("/bin/moxly"), [] {},
         QStringLiteral("An update was interrupted: Moxly 1.4 is back in %1. Moxly 1.5 is in %2.").arg(dest, newOne),
         QStringLiteral("1.4")},
        {"a folder stands in place", newOne + QStringLiteral("/bin/moxly"),
         [&] { test::writeAppFolder(dest, "exit 0\n", QStringLiteral("1.3")); }, std::nullopt, QStringLiteral("1.3")},
        {"an install runs", newOne + QStringLiteral("/bin/moxly"), [&] {
             lock = std::make_unique<test::HeldLock>(dest);
             ASSERT_TRUE(lock->locked());
         },
         std::nullopt, {}},
        {"another application's folder", newOne + QStringLiteral("/bin/moxly"),
         [&] { test::writeFile(newOne + QStringLiteral("/app-info.json"), R"({"id": "app.other.Other", "version": "1.5"})"); },
         std::nullopt, {}},
        {"a folder the helper does not make", work + QStringLiteral("/copy/bin/moxly"),
         [&] { test::writeAppFolder(work + QStringLiteral("/copy"), "exit 0\n", QStringLiteral("1.5")); }, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        lock.reset();
        test::writeAppFolder(newOne, "exit 0\n", QStringLiteral("1.5"));
        test::writeAppFolder(oldOne, "exit 0\n", QStringLiteral("1.4"));
        c.setUp();
        EXPECT_EQ(InstallScript::recoverInterrupted(c.program, appId), c.told);
        EXPECT_EQ(exists(dest) ? version() : QString(), c.inPlace);
    }
    lock.reset();

    if (::geteuid() == 0)
        return;  // permissions do not bind root: the folder cannot be moved back
    QDir(root).removeRecursively();
    test::writeAppFolder(newOne, "exit 0\n", QStringLiteral("1.5"));
    test::writeAppFolder(oldOne, "exit 0\n", QStringLiteral("1.4"));
    QFile::setPermissions(root, QFile::ReadOwner | QFile::ExeOwner);
    const std::optional<QString> told = InstallScript::recoverInterrupted(oldOne + QStringLiteral("/bin/moxly"), appId);
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(told, QStringLiteral("An update was interrupted, and Moxly couldn't be put back in %1: Permission denied. "
                                   "Moxly 1.5 is in %2. Moxly 1.4 is in %3.")
                        .arg(dest, newOne, oldOne));
}

TEST_F(InstallScriptTest, TheNewFilesReachTheDiskBeforeTheSwapAndTheSwapBeforeTheOldGoes)
{
    // Stubs note each call (the command, then one argument a line, then "."), then run the real one.
    const QString steps = dir.file(QStringLiteral("steps"));
    auto noting = [&](const char* name, const QString& real) {
        return "{ echo " + QByteArray(name) + "; printf '%s\\n' \"$@\"; echo .; } >> \"$STEPS\"\nexec \""
            + QFile::encodeName(real) + "\" \"$@\"\n";
    };
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "swapped in one step" : "swapped by two renames");
        lay();
        QFile::remove(steps);
        for (const char* command : {"sync", "mv", "rm"})
            test::writeScript(stubs + u'/' + QLatin1String(command), noting(command, QStringLiteral("/bin/") + QLatin1String(command)));
        const QString realExchanger = dir.file(QStringLiteral("moxly-exchange"));
        QFile::remove(realExchanger);
        ASSERT_TRUE(QFile::copy(QStringLiteral(MOXLY_EXCHANGE_PROGRAM), realExchanger));
        if (exchange)
            stubExchanger(noting("exchange", realExchanger));
        else
            QFile::remove(exchanger());
        extraEnvironment = {{QStringLiteral("STEPS"), steps}};
        run();
        ASSERT_EQ(helper.exitCode(), 0);
        ASSERT_EQ(version(), QStringLiteral("1.5"));

        struct Call {
            QString command;
            QStringList arguments;
        };
        std::vector<Call> calls;
        for (const QString& line : QString::fromUtf8(test::readFile(steps)).split(u'\n')) {
            if (calls.empty() || line == u'.')
                calls.push_back({});
            else if (calls.back().command.isEmpty())
                calls.back().command = line;
            else
                calls.back().arguments << line;
        }
        // The swap: the exchange, or the rename that moves the new folder in.
        size_t swap = calls.size();
        QString work;
        for (size_t i = 0; i < calls.size() && swap == calls.size(); ++i) {
            const Call& c = calls[i];
            const QString moved = c.command == QLatin1String("exchange") ? c.arguments.value(0) : c.arguments.value(2);
            if ((c.command == QLatin1String("exchange") || (c.command == QLatin1String("mv") && c.arguments.value(3) == dest))
                && moved.endsWith(QStringLiteral("/Moxly.app"))) {
                swap = i;
                work = QFileInfo(moved).path();
            }
        }
        ASSERT_LT(swap, calls.size()) << test::readFile(steps).toStdString();
        auto synced = [&](size_t from, size_t to) {
            QStringList paths;
            for (size_t i = from; i < to; ++i)
                if (calls[i].command == QLatin1String("sync"))
                    paths << calls[i].arguments;
            return paths;
        };
        const QStringList before = synced(0, swap);
        for (const QString& part : {QString(), QStringLiteral("/app-info.json"), QStringLiteral("/bin"), QStringLiteral("/bin/moxly")})
            EXPECT_TRUE(before.contains(work + QStringLiteral("/Moxly.app") + part)) << "before the swap: Moxly.app" << part.toStdString();
        EXPECT_TRUE(before.contains(work)) << "the new folder's name";
        // The old version goes with the helper's folder, once the new one has started.
        size_t removal = calls.size();
        for (size_t i = swap; i < calls.size(); ++i)
            if (calls[i].command == QLatin1String("rm") && calls[i].arguments.contains(work))
                removal = i;
        ASSERT_LT(removal, calls.size());
        EXPECT_TRUE(synced(swap, removal).contains(root)) << "the swap reaches the disk before the old version is removed";
    }
}

TEST_F(InstallScriptTest, OnlyTheVersionTheUpdateWasMadeForIsReplaced)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("1.4"), "new\n"},
        {QStringLiteral("2.0"), "2.0\n"},
        {QStringLiteral("1.3"), "1.3\n"},
    };
    for (const auto& [installed, started] : cases) {
        SCOPED_TRACE(installed.toStdString());
        lay();
        if (installed != QStringLiteral("1.4"))
            test::writeAppFolder(dest, "echo " + installed.toUtf8() + " >> \"$TEST_LOG\"\n", installed);
        run();
        expectStarted(started);
        EXPECT_EQ(besideDest(), QStringList{QStringLiteral("Moxly.app")});
        EXPECT_FALSE(exists(stage));
        if (installed == QStringLiteral("1.4")) {
            EXPECT_EQ(helper.exitCode(), 0);
            EXPECT_EQ(version(), QStringLiteral("1.5"));
            continue;
        }
        EXPECT_EQ(helper.exitCode(), 1);
        EXPECT_EQ(version(), installed) << "the version installed meanwhile stays";
        EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::failed,
                                           QStringLiteral("Moxly %1 is installed now, not 1.4, and it stays.").arg(installed)}));
    }
}

TEST_F(InstallScriptTest, ASecondInstallOfTheSameFolderChangesNothing)
{
    // The first waits for its application to quit, holding the folder.
    running.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted());
    start(running.processId());
    ASSERT_TRUE(eventually([&] { return outcome() && outcome()->state == UpdateResult::State::waiting; }));
    ASSERT_TRUE(InstallScript::isRunning(dest));

    // The second, with a stage of its own, for an application that has quit.
    const QString secondStage = dir.file(QStringLiteral("tmp $x/moxly-stage-2"));
    test::writeAppFolder(secondStage + QStringLiteral("/unpacked/Moxly.app"), "echo second >> \"$TEST_LOG\"\n", QStringLiteral("1.5"));
    const QString secondScript = secondStage + u'/' + QLatin1String(InstallScript::fileName);
    QString error;
    ASSERT_TRUE(InstallScript::write(secondScript, &error));
    QProcess second;
    start(second, secondScript, secondStage + QStringLiteral("/unpacked/Moxly.app"), gonePid());
    ASSERT_TRUE(second.waitForFinished(60'000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_FALSE(exists(secondStage)) << "its stage is gone";
    EXPECT_EQ(outcome()->state, UpdateResult::State::waiting) << "the first one's result is untouched";
    EXPECT_EQ(version(), QStringLiteral("1.4"));
    EXPECT_EQ(besideDest(), QStringList{QStringLiteral("Moxly.app")});

    running.kill();
    running.waitForFinished();
    ASSERT_TRUE(helper.waitForFinished(60'000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(version(), QStringLiteral("1.5"));
    expectStarted("new\n");
    EXPECT_FALSE(InstallScript::isRunning(dest));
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
    EXPECT_FALSE(exists(stage)) << "the stage and the script in it are gone";
    EXPECT_EQ(besideDest(), QStringList{QStringLiteral("Moxly.app")});
    EXPECT_FALSE(exists(log)) << "nothing started";
}

} // namespace
} // namespace moxly
