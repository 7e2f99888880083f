// The command line before the program starts: the help and the version win over everything else,
// any other option is an error naming it (in the self-test modes too; Qt's options and the
// self-test's are known), and the help lists every environment variable the program's sources read.
#include "App/CommandLine.h"
#include "TestSupport/Files.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(CommandLine, HelpAndVersionWinAndOtherOptionsAreErrors)
{
    using Action = CommandLine::Action;
    struct Case {
        QStringList arguments;  // after the program path
        Action action;
        QString error;
    };
    const Case cases[] = {
        {{}, Action::start, {}},
        {{"moxly://settings/model", "notes.txt"}, Action::start, {}},
        {{"-"}, Action::start, {}},
        {{"--", "--help", "-x"}, Action::start, {}},
        {{"-h"}, Action::help, {}},
        {{"moxly://practice", "--help"}, Action::help, {}},
        {{"--version", "--bogus", "-h"}, Action::help, {}},
        {{"--version"}, Action::version, {}},
        {{"--bogus", "--version"}, Action::version, {}},
        {{"--bogus", "-x"}, Action::error, "unknown option --bogus"},
        {{"moxly://practice", "-help"}, Action::error, "unknown option -help"},
        {{"--selftest-engine"}, Action::error, "--selftest-engine needs the model folder to check"},
        {{"--selftest-download"}, Action::error,
         "--selftest-download needs the model to download (mox-fast, mox-lite or mox-plus)"},
        {{"--cases", "3"}, Action::error, "--cases works only with --selftest-engine"},
        {{"--seed", "3"}, Action::error, "--seed works only with --selftest-logic"},
        {{"--cases", "3", "--bogus"}, Action::error, "--cases works only with --selftest-engine"},
        {{"--bogus", "--cases", "3"}, Action::error, "unknown option --bogus"},
        // In a self-test mode too an unknown option is refused; the mode's options and the word
        // after each of those that take a value are the mode's, whatever they look like.
        {{"--selftest-logic", "--bogus"}, Action::error, "unknown option --bogus"},
        {{"--selftest-complete", "-x"}, Action::error, "unknown option -x"},
        {{"--selftest-logic", "--seed", "--bogus"}, Action::start, {}},
        {{"--selftest-engine", "m", "--eval", "--out", "--cases", "-3"}, Action::start, {}},
        {{"--selftest-download", "--selftest-engine", "m"}, Action::start, {}},
        {{"--selftest-download", "--help"}, Action::start, {}},
        {{"--selftest-logic", "--cases", "3"}, Action::start, {}},
        {{"--selftest-logic", "--help"}, Action::help, {}},
        // Qt's own options, with one dash or two, and their values.
        {{"-platform", "offscreen", "--style", "Fusion", "-style=fusion", "-reverse", "--qwindowtitle", "-x",
          "-display", ":1", "-geometry", "10x10", "-nograb", "moxly://practice"},
         Action::start, {}},
        {{"--selftest-logic", "-platform", "offscreen"}, Action::start, {}},
        {{"-platform=offscreen"}, Action::error, "unknown option -platform=offscreen"},
        {{"-sync"}, Action::error, "unknown option -sync"},
    };
    for (const Case& c : cases) {
        const CommandLine::Parsed parsed = CommandLine::parse(QStringList{"moxly"} + c.arguments);
        EXPECT_EQ(parsed, (CommandLine::Parsed{c.action, c.error})) << c.arguments.join(' ').toStdString();
    }
}

#ifdef MOXLY_SOURCE_DIR

// The names of the environment variables the program's sources read: every literal passed to an
// environment call, every "…Variable" constant, and the upper-case literals of files that read
// the environment (their loops and helpers pass the names on).
QSet<QString> environmentVariablesRead()
{
    static const QRegularExpression readsEnvironment(
        QStringLiteral("\\b(qEnvironmentVariable\\w*|qgetenv|getenv|QProcessEnvironment)\\b"));
    static const QRegularExpression constant(QStringLiteral("Variable\\s*=\\s*\"([A-Z][A-Z0-9_]+)\""));
    static const QRegularExpression upperCase(QStringLiteral("\"([A-Z][A-Z0-9_]{3,})\""));
    // Upper-case literals of those files that are not variables: a locale name and the keys of
    // /etc/default/keyboard.
    static const QSet<QString> notVariables{"POSIX", "XKBLAYOUT", "XKBVARIANT", "XKBMODEL"};
    QSet<QString> names;
    QDirIterator files(QStringLiteral(MOXLY_SOURCE_DIR "/Sources"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString text = QString::fromUtf8(test::readFile(files.next()));
        for (auto m = constant.globalMatch(text); m.hasNext();)
            names.insert(m.next().captured(1));
        if (!readsEnvironment.match(text).hasMatch())
            continue;
        for (auto m = upperCase.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            if (!notVariables.contains(name))
                names.insert(name);
        }
    }
    return names;
}

TEST(CommandLine, HelpNamesEveryEnvironmentVariableTheProgramReads)
{
    const QSet<QString> names = environmentVariablesRead();
    // The scan itself still finds what it is meant to find.
    for (const char* known : {"MOXLY_MODELS_DIR", "MOXLY_HUB_ORIGIN", "XDG_DATA_HOME", "LANGUAGE", "DICPATH"})
        EXPECT_TRUE(names.contains(known)) << known;
    const QString help = CommandLine::help();
    for (const QString& name : names) {
        EXPECT_TRUE(help.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(name))))
            << name.toStdString() << " is read but not in the help";
    }
    // The self-test modes are there too.
    for (const char* mode : {"--selftest-logic", "--selftest-complete", "--selftest-download", "--selftest-engine"})
        EXPECT_TRUE(help.contains(mode)) << mode;
}

#endif

} // namespace
} // namespace moxly
