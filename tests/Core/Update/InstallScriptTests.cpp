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
        QDir().mkpath(stubs);
        QDir().mkpath(QFileInfo(result).path());

        test::writeAppFolder(dest, "echo old >> \"$TEST_LOG\"\n", QStringLiteral("1.4"));
        test::writeAppFolder(staged, "echo new >> \"$TEST_LOG\"\nprintf 'version=1.5\\nstate=started\\n' > \"$TEST_RESULT\"\n",
                             QStringLiteral("1.5"));
        QString error;
        EXPECT_TRUE(InstallScript::write(script, &error)) << error.toStdString();
    }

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
    EXPECT_FALSE(exists(dest + QStringLiteral(".old")));
    EXPECT_FALSE(exists(dest + QStringLiteral(".new")));
    EXPECT_FALSE(exists(stage)) << "the stage and the script in it are gone";
    EXPECT_TRUE(exists(QFileInfo(stage).path())) << "nothing above the stage";
    expectStarted("new\n");
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/bin/moxly")).isExecutable());
}

TEST_F(InstallScriptTest, StaleLeftoversAreReplaced)
{
    test::writeFile(dest + QStringLiteral(".old/junk"), "old");
    test::writeFile(dest + QStringLiteral(".new/junk"), "new");
    run();
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(version(), QStringLiteral("1.5"));
    EXPECT_FALSE(exists(dest + QStringLiteral("/junk")));
    EXPECT_FALSE(exists(dest + QStringLiteral(".old")));
    EXPECT_FALSE(exists(dest + QStringLiteral(".new")));
}

TEST_F(InstallScriptTest, ANewVersionThatNeverStartsIsReplacedByTheOldOne)
{
    // Runs, but never reports that it started.
    test::writeScript(staged + QStringLiteral("/bin/moxly"), "exec sleep 600\n");
    run(1);
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_EQ(version(), QStringLiteral("1.4"));
    EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::failed, QStringLiteral("Moxly 1.5 didn't start.")}));
    EXPECT_FALSE(exists(dest + QStringLiteral(".old")));
    EXPECT_FALSE(exists(dest + QStringLiteral(".new")));
    EXPECT_FALSE(exists(stage));
    expectStarted("old\n");
}

TEST_F(InstallScriptTest, AFailedStepLeavesTheOldVersionInPlace)
{
    struct Case {
        const char* name;
        const char* stub;  // file name in stubs/
        QByteArray body;
        const char* reason;
    };
    const Case cases[] = {
        {"copy fails", "cp", "exit 1\n", "the new version couldn't be copied."},
        {"copy stops halfway", "cp", "mkdir -p \"$4/bin\"; echo partial > \"$4/bin/moxly\"; exit 1\n",
         "the new version couldn't be copied."},
        {"old version cannot move aside", "mv",
         "[ \"$1\" = -T ] && case $4 in *.old) exit 1 ;; esac\nexec /bin/mv \"$@\"\n", "the old version couldn't be moved aside."},
        {"new version cannot move in", "mv",
         "[ \"$1\" = -T ] && case $3 in *.new) exit 1 ;; esac\nexec /bin/mv \"$@\"\n", "the new version couldn't be put in place."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(stubs).removeRecursively();
        QFile::remove(log);
        test::writeScript(stubs + u'/' + QLatin1String(c.stub), c.body);
        QDir().mkpath(staged + QStringLiteral("/bin"));
        test::writeAppFolder(staged, "echo new >> \"$TEST_LOG\"\n", QStringLiteral("1.5"));
        QString error;
        ASSERT_TRUE(InstallScript::write(script, &error));

        run();
        EXPECT_EQ(helper.exitCode(), 1);
        EXPECT_EQ(version(), QStringLiteral("1.4"));
        EXPECT_EQ(outcome(), (UpdateResult{QStringLiteral("1.5"), UpdateResult::State::failed, QString::fromUtf8(c.reason)}));
        EXPECT_FALSE(exists(dest + QStringLiteral(".new")));
        EXPECT_FALSE(exists(dest + QStringLiteral(".old")));
        EXPECT_FALSE(exists(stage));
        expectStarted("old\n");
    }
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
    EXPECT_EQ(outcome()->reason, QStringLiteral("the new version couldn't be copied."));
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
