// The program itself, started offscreen in a temporary home: it runs without a system tray, a
// second start hands its address to the running one, the help, the version and an unknown option
// end a start at once, a stale socket is taken over, garbage on the socket is ignored, and a
// termination signal saves what the services hold before the process ends.
#include "App/TrayStatusItem.h"
#include "InstanceFixtures.h"
#include "TestSupport/Files.h"
#include "TestSupport/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace moxly {
namespace {

#ifdef MOXLY_PROGRAM

struct Program : ::testing::Test {
    test::TempDir home;
    QString socket = home.file("run/Moxly/moxly.sock");
    std::vector<std::unique_ptr<QProcess>> running;

    Program()
    {
        QDir().mkpath(home.file("run"));
        QFile::setPermissions(home.file("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Debug logging on, so that the instance reports what it was handed.
        test::writeFile(home.file(".config/Moxly/app.moxly.Moxly.json"), R"({"debugLogging": true})");
    }
    ~Program() override
    {
        for (auto& p : running) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(30000);
            }
        }
    }

    std::unique_ptr<QProcess> make(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.remove(name);
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.file("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProgram(QStringLiteral(MOXLY_PROGRAM));
        process->setArguments(arguments);
        return process;
    }

    // Starts the instance and waits until it takes connections.
    QProcess& startInstance()
    {
        running.push_back(make({}));
        QProcess& p = *running.back();
        p.start();
        EXPECT_TRUE(p.waitForStarted());
        const bool listening = QTest::qWaitFor(
            [&] {
                if (p.state() == QProcess::NotRunning)
                    return true;
                QLocalSocket probe;
                probe.connectToServer(socket);
                return probe.waitForConnected(1000);
            },
            60000);
        EXPECT_TRUE(listening && p.state() == QProcess::Running) << p.readAllStandardError().toStdString();
        return p;
    }

    // Runs a later start to its end.
    struct Finished {
        int code = -1;
        QByteArray err;
        QByteArray out;
    };
    Finished runLater(const QStringList& arguments) { return finish(make(arguments)); }
    static Finished finish(std::unique_ptr<QProcess> p)
    {
        p->start();
        EXPECT_TRUE(p->waitForFinished(60000));
        return {p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1, p->readAllStandardError(),
                p->readAllStandardOutput()};
    }

    // Sends the signal and waits for the instance to end; its standard error.
    QByteArray stop(QProcess& p, int signal = SIGTERM)
    {
        ::kill(pid_t(p.processId()), signal);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        return p.readAllStandardError();
    }

    QString log() const { return QString::fromUtf8(test::readFile(home.file(".local/state/Moxly/moxly.log"))); }
};

void expectNoSanitizerReport(const QByteArray& err)
{
    EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
    EXPECT_FALSE(err.contains("runtime error")) << err.toStdString();
}

TEST_F(Program, ASecondStartHandsItsAddressOverAndEnds)
{
    QProcess& instance = startInstance();
    const Finished later = runLater({"moxly://settings/model"});
    EXPECT_EQ(later.code, 0) << later.err.toStdString();
    expectNoSanitizerReport(later.err);
    const QByteArray err = stop(instance);
    expectNoSanitizerReport(err);
    EXPECT_TRUE(log().contains(" handed over: [\"moxly://settings/model\"]\n")) << log().toStdString();
    // Offscreen there is no tray: one line says so and the program runs on.
    EXPECT_EQ(err.count(TrayStatusItem::noTrayMessage.toUtf8()), 1) << err.toStdString();

    // The desktop entry names the program and the scheme.
    const QString entry = QString::fromUtf8(test::readFile(home.file(".local/share/applications/moxly.desktop")));
    EXPECT_TRUE(entry.contains("Exec=" + QStringLiteral(MOXLY_PROGRAM) + " %u\n")) << entry.toStdString();
    EXPECT_TRUE(test::readFile(home.file(".config/mimeapps.list")).contains("x-scheme-handler/moxly=moxly.desktop\n"));
}

TEST_F(Program, HelpVersionAndUnknownOptionsEndAtOnceWithoutHandingOver)
{
    QProcess& instance = startInstance();
    for (const char* asked : {"--help", "-h"}) {
        const Finished help = runLater({"moxly://settings/model", asked});
        EXPECT_EQ(help.code, 0) << asked << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: moxly")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--selftest-engine FOLDER")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("MOXLY_MODELS_DIR")) << help.out.toStdString();
        expectNoSanitizerReport(help.err);
    }
    const Finished version = runLater({"--version"});
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Moxly \\d+\\.\\d+\\.\\d+\\n$")).match(QString::fromUtf8(version.out)).hasMatch())
        << version.out.toStdString();

    // Qt's own options are Qt's; any other is an error with the usage on standard error.
    const Finished unknown = runLater({"-platform", "offscreen", "--frobnicate", "moxly://practice"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.startsWith("moxly: unknown option --frobnicate\nUsage: moxly")) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();

    // A plain later start is still handed over, and so is one with Qt's own options; none of the
    // above was.
    EXPECT_EQ(runLater({}).code, 0);
    const Finished withQtOptions = runLater({"-platform", "offscreen", "--reverse", "-style", "Fusion", "moxly://practice"});
    EXPECT_EQ(withQtOptions.code, 0) << withQtOptions.err.toStdString();
    expectNoSanitizerReport(stop(instance));
    EXPECT_EQ(log().count(" handed over: "), 2) << log().toStdString();
    EXPECT_TRUE(log().contains(" handed over: []\n")) << log().toStdString();
    EXPECT_TRUE(log().contains(" handed over: [\"moxly://practice\"]\n")) << log().toStdString();

    // The help needs no screen: without one Qt could not even start.
    auto screenless = make({"--help"});
    QProcessEnvironment env = screenless->processEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    screenless->setProcessEnvironment(env);
    const Finished noScreen = finish(std::move(screenless));
    EXPECT_EQ(noScreen.code, 0) << noScreen.err.toStdString();
    EXPECT_TRUE(noScreen.out.startsWith("Usage: moxly"));
}

// Without the window system, as in an ssh shell or a service: one line says what is missing and the
// start ends with 2, the self-test still runs, and an unknown option is refused before any of it,
// in every mode, exactly as with a screen.
TEST_F(Program, WithoutADisplayOneLineSaysSoAndUnknownOptionsAreRefusedInEveryMode)
{
    struct Session {
        const char* name;
        QStringList set;   // NAME=value
        QString qtSays;    // in Qt's reason, the second line
    };
    const Session sessions[] = {
        {"nothing named", {}, "could not connect to display"},
        {"a display that does not answer", {"DISPLAY=:1999", "QT_QPA_PLATFORM=xcb"}, "could not connect to display :1999"},
        {"a platform Qt does not have", {"DISPLAY=:1999", "QT_QPA_PLATFORM=bogus"}, "\"bogus\""},
        {"the offscreen screen", {"QT_QPA_PLATFORM=offscreen"}, {}},
    };
    auto start = [&](const Session& session, const QStringList& arguments) {
        auto p = make(arguments);
        QProcessEnvironment env = p->processEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(name);
        for (const QString& variable : session.set)
            env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        p->setProcessEnvironment(env);
        return finish(std::move(p));
    };
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.name);
        const bool screen = session.set.contains("QT_QPA_PLATFORM=offscreen");
        for (const QStringList& arguments : {QStringList{"--bogus"}, QStringList{"--selftest-logic", "--bogus"},
                                             QStringList{"--selftest-complete", "-x", "--bogus"}}) {
            const Finished refused = start(session, arguments);
            EXPECT_EQ(refused.code, 2) << arguments.join(' ').toStdString() << refused.err.toStdString();
            EXPECT_TRUE(refused.err.startsWith("moxly: unknown option " + arguments.at(arguments.size() == 1 ? 0 : 1).toUtf8()
                                               + "\nUsage: moxly"))
                << refused.err.toStdString();
            EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
        }
        if (screen)
            continue;
        // The application needs the window system: one line says so, one more gives Qt's reason;
        // the rest of what Qt says and its abort stay out.
        for (const QStringList& arguments : {QStringList{}, QStringList{"moxly://settings/model"}}) {
            const Finished started = start(session, arguments);
            EXPECT_EQ(started.code, 2) << started.err.toStdString();
            QString named = session.set.contains("DISPLAY=:1999") ? "DISPLAY=:1999" : "DISPLAY not set";
            named += ", WAYLAND_DISPLAY not set";
            for (const QString& variable : session.set)
                if (variable.startsWith("QT_QPA_PLATFORM="))
                    named += ", " + variable;
            const QStringList lines = QString::fromUtf8(started.err).split(u'\n');
            ASSERT_EQ(lines.size(), 3) << started.err.toStdString();
            EXPECT_EQ(lines[0], "moxly: needs a graphical session; none could be opened (" + named + ")");
            EXPECT_TRUE(lines[1].startsWith("Qt: ") && lines[1].contains(session.qtSays)) << lines[1].toStdString();
            EXPECT_TRUE(lines[2].isEmpty());
            EXPECT_TRUE(started.out.isEmpty()) << started.out.toStdString();
        }
        // A self-test needs none.
        const Finished selfTest = start(session, {"--selftest-logic"});
        EXPECT_EQ(selfTest.code, 0) << selfTest.err.toStdString();
        EXPECT_TRUE(selfTest.out.contains("\n== summary: ")) << selfTest.out.toStdString();
        expectNoSanitizerReport(selfTest.err);
    }
    // Nothing was started that a later start could reach.
    EXPECT_FALSE(QFileInfo::exists(socket));
}

TEST_F(Program, AStaleSocketIsTakenOverAndGarbageIgnored)
{
    QDir().mkpath(home.file("run/Moxly"));
    ASSERT_TRUE(test::makeStaleSocket(socket));
    QProcess& instance = startInstance();

    // Garbage: the instance hangs up without an answer.
    for (const QByteArray& garbage : {test::frame(0xFFFFFFFF, "x"), test::frame(4, "nope")})
        EXPECT_EQ(test::sendAndAwaitHangUp(socket, garbage), QByteArray());
    const Finished later = runLater({});
    EXPECT_EQ(later.code, 0) << later.err.toStdString();
    expectNoSanitizerReport(stop(instance));
    EXPECT_EQ(log().count("ignored a malformed message"), 2) << log().toStdString();
    EXPECT_TRUE(log().contains(" handed over: []\n"));
}

TEST_F(Program, TerminationSavesMemoryAndStatistics)
{
    // Readable but not in the form the program writes: a save shows as a rewrite.
    const QJsonObject memory = QJsonDocument::fromJson(R"({"terms": {"tobri": {"n": 3, "last": 20000, "name": true,
        "display": "Tobri"}}, "examples": [], "version": 1})").object();
    const QJsonObject stats = QJsonDocument::fromJson(R"({"2025-06-02": {"day": "2025-06-02", "wordsAccepted": 3,
        "charsAccepted": 15, "suggestionsShown": 4, "accepts": 2}})").object();
    const QString memoryFile = home.file(".local/share/Moxly/memory.json");
    const QString statsFile = home.file(".local/share/Moxly/stats.json");
    test::writeFile(memoryFile, QJsonDocument(memory).toJson(QJsonDocument::Indented));
    test::writeFile(statsFile, QJsonDocument(stats).toJson(QJsonDocument::Indented));

    QProcess& instance = startInstance();
    expectNoSanitizerReport(stop(instance, SIGTERM));

    EXPECT_EQ(test::readFile(memoryFile), QJsonDocument(memory).toJson(QJsonDocument::Compact));
    EXPECT_EQ(test::readFile(statsFile), QJsonDocument(stats).toJson(QJsonDocument::Compact));
}

#endif

} // namespace
} // namespace moxly
