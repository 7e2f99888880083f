#pragma once
// The helper that installs a staged update after the application has quit: a POSIX sh script,
// written into the staging folder and run detached in a session of its own as
//
//     setsid /bin/sh <script> <pid> <staged Moxly.app> <installed Moxly.app> <result file> <version>
//                             <installed version>
//
// It holds a lock beside the installed folder (".Moxly.app.lock") for its whole run, so that a
// second install of the same folder ends at once and changes nothing. It waits for the process to
// end (at most 60 s, else it stops with nothing touched but its stage), copies the staged folder
// into a new folder of its own beside the installed one ("Moxly.app.update-XXXXXX") and writes it
// through to the disk, checks that the installed version is still the one the update replaces
// (else it stops and starts the installed one), swaps the two in one step through the installed
// version's exchangeProgram where the file system allows it (else by two renames, undone when the
// second fails), writes the swap to the disk, starts the new version and keeps it once it has
// marked the result file "started" (at most 30 s), else stops it, puts the old one back and starts
// that. It writes the outcome to the result file and removes its own folder and the staging folder
// with itself, and nothing else: whatever else lies beside the installed folder stays. Paths
// travel as arguments only, never inside the script's text.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace moxly {

class InstallScript {
public:
    static constexpr const char* fileName = "moxly-update.sh";
    static constexpr const char* setsid = "/usr/bin/setsid";
    static constexpr const char* shell = "/bin/sh";
    // The one-step swap, inside the installed application folder (the script names it itself).
    static constexpr const char* exchangeProgram = "libexec/moxly-exchange";

    struct Arguments {
        qint64 pid = 0;
        QString staged;   // <stage>/unpacked/Moxly.app
        QString destination;
        QString resultFile;
        QString version;
        QString replaces;  // the installed version the update was made for
    };

    // The lock file an install of the folder at destination holds while it runs.
    static QString lockPath(const QString& destination);
    // Whether an install of the folder at destination runs now.
    static bool isRunning(const QString& destination);

    // A program started from a folder an interrupted install left beside the installed one
    // (<parent>/Moxly.app.update-XXXXXX/Moxly.app or …/displaced-N, a whole folder of the
    // application appIdentifier) while nothing stands at <parent>/Moxly.app and no install runs:
    // moves its folder back to <parent>/Moxly.app. Answers what the user is told (where each
    // version is now) and the folder in place in `installed`; nothing for any other program.
    static std::optional<QString> recoverInterrupted(const QString& executablePath, const QString& appIdentifier,
                                                     QString* installed = nullptr);

    // The script's text.
    static QByteArray text();
    // Writes it to path (private). False with the reason in error when it cannot.
    static bool write(const QString& path, QString* error);
    // setsid's arguments that run the script at path.
    static QStringList commandLine(const QString& path, const Arguments& arguments);
};

} // namespace moxly
