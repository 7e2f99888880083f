#pragma once
// What the command line asks of the program before anything starts, in every mode (the
// application and the self-test alike): the help, the version, or an error for an option it does
// not know. Qt's own options (-platform, -style, ...) and the self-test's are known; the word after
// an option that takes a value is that value, whatever it looks like. Addresses
// ("moxly://settings/model") and other words that are not options go on to the program.
//
//     const CommandLine::Parsed parsed = CommandLine::parse(arguments);
//     if (parsed.action != CommandLine::Action::start) return CommandLine::finish(parsed);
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
    // "--version" for the version (the help wins); otherwise the first option the program does not
    // know is an error, and so is a self-test option when no self-test mode is asked for (a mode
    // flag without its value, or a mode's option without its mode). "--" ends the options: what
    // follows is never one.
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
