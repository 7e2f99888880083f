#pragma once
// The command-line self-test carried in the application's own executable. Started with one of
// its flags, the program runs that mode instead of the menu-bar application, prints a line
// report on standard output and ends with the mode's exit code:
//
//   "== name"                         section header
//   "  PASS  name"                    a passed check
//   "  FAIL  name  detail"            a failed check (the detail may be empty)
//   "RESULT ..."                      a measurement
//   "== summary: P passed, F failed"  the last line of a mode that ran to its end
//   anything else                     information
//
// Exit codes: 0 every check passed, 1 a check failed (or a step after which nothing more can be
// checked went wrong), 2 the mode cannot run at all (one explanatory line).
#include "Core/Local/LocalEngineHost.h"
#include "Core/Local/ModelManager.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace moxly {

class SelfTest {
public:
    SelfTest() = delete;

    // Checks counted by the running mode; each mode sets both to 0 first.
    static inline int64_t passed = 0;
    static inline int64_t failed = 0;

    enum class Mode { logic, complete, download, engine };

    // What the command line asks for.
    struct Request {
        Mode mode = Mode::logic;
        QString modelID;                  // download: the catalog identifier, unchanged
        QString modelDir;                 // engine: the model folder, made absolute
        std::optional<QString> evalPath;  // engine: "--eval"
        std::optional<QString> outPath;   // engine: "--out"
        int64_t cases = 50;               // engine: "--cases"
        std::optional<QString> seed;      // logic: "--seed", repeats a random table run

        bool operator==(const Request&) const = default;
    };

    // Looks at the process arguments (program path first). Returns when they ask for no mode;
    // otherwise runs the mode and ends the process with its exit code.
    static void runIfRequested(int argc, char** argv);

    // The mode an argument list (program path included) asks for, or none. The first flag rule
    // that applies decides: "--selftest-logic" anywhere; "--selftest-complete" anywhere; the first
    // "--selftest-download" with an element after it; the first "--selftest-engine" with an
    // element after it. Flags match whole elements only.
    static std::optional<Request> requested(const QStringList& arguments);
    // The element after the first one equal to `name`, taken as it is; none when `name` is
    // absent or last.
    static std::optional<QString> opt(const QStringList& arguments, const QString& name);
    // A whole decimal number ("+" or "-" allowed, 64-bit); 50 when absent or unreadable.
    static int64_t caseCount(const std::optional<QString>& value);

    // Runs one mode in this process and returns its exit code. The logic mode runs on the calling
    // thread; the others run on the shared pool while the calling thread waits for them.
    static int run(const Request& request);

    // Counts one check and prints its line; `detail` is produced only when the check fails.
    static void check(bool ok, const QString& name, const std::function<QString()>& detail = {});
    // A fail line for a check whose outcome a mode judges itself; counted like check().
    static void fail(const QString& name, const QString& detail = {});
    // One report line on standard output.
    static void print(const QString& line);
    // "== summary: P passed, F failed".
    static void printSummary();

    // Text forms of the report: a text in double quotes with \" \\ \n \r \t \0 and \u{…}
    // escapes; an optional text as nil or Optional("…"); a list as ["…", "…"].
    static QString quoted(const QString& text);
    static QString described(const std::optional<QString>& text);
    static QString described(const QStringList& texts);
    // States: idle, loading("id"), ready("id"), failed("id", "message"); notInstalled, preparing,
    // verifying, installed, downloading(received: R, total: T), failed("message").
    static QString described(const LocalEngineHost::State& state);
    static QString described(const ModelState& state);
    // nil, or Optional((engine: "name", ms: 12.5, tokens: 4, reused: 20, prompt: 31)).
    static QString described(const std::optional<LocalEngineHost::LastRun>& run);
    // A load or generation error in its enumeration form: loadFailed("message") or notLoaded.
    static QString described(const std::exception& error);
    // A real number in its shortest exact decimal form, whole numbers with ".0" ("4000.0").
    static QString shortest(double value);
    // Milliseconds as a whole number, the fraction cut off; "true" or "false".
    static QString wholeMs(double ms);
    static QString boolText(bool value);

    // A text's user-perceived characters, each in its composed form, so that two characters
    // compare equal when they are canonically equivalent (for TokenHealing::commonPrefixLength).
    static QStringList characters(const QString& text);

    // The modes. Each returns its exit code (the logic mode: whether no check failed).
    // `seed` repeats the random token-table draw of an earlier run; none draws a new seed.
    static bool logic(std::optional<uint64_t> seed = std::nullopt);
    static int completeFlow();
    static int download(const QString& id);
    static int engine(const QString& dir, const std::optional<QString>& evalPath,
                      const std::optional<QString>& outPath, int64_t cases);

    class ToyTokenizer;
};

} // namespace moxly
