#pragma once
// What the command line asks of the program before it starts: the help, the version, or an
// error for an option it does not know. The self-test runs before any of this, with options of
// its own. The help and the version are looked for in the arguments as given (they need no
// screen); unknown options only once Qt has taken its own (-platform, -style, ...) out of them.
// Addresses ("moxly://settings/model") and other words that are not options go on to the
// program.
//
//     const CommandLine::Parsed parsed = CommandLine::parse(QCoreApplication::arguments());
//     if (parsed.action == CommandLine::Action::error) return CommandLine::finish(parsed);
#include <QString>
#include <QStringList>

namespace moxly {

class CommandLine {
public:
    CommandLine() = delete;

    enum class Action { start, help, version, error };

    struct Parsed {
        Action action = Action::start;
        QString error;  // for error: one line naming the option
        bool operator==(const Parsed&) const = default;
    };

    // The arguments with the program path first. "-h" or "--help" anywhere asks for the help and
    // "--version" for the version (the help wins); otherwise the first argument that starts with
    // "-" and is none of them is an error. "--" ends the options: what follows is never one.
    static Parsed parse(const QStringList& arguments);

    // The help text: how to start the program, its options, the self-test modes and the
    // environment variables it reads.
    static QString help();
    // "Moxly " and the build's version.
    static QString version();

    // Prints what `parsed` asks for (help and version on standard output; an error and the usage
    // line on standard error) and returns the exit code: 0, or 2 for an error.
    static int finish(const Parsed& parsed);
};

} // namespace moxly
