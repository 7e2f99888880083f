#pragma once
// Runs a helper program to its end with a time limit and collects its standard output; finds
// GitHub's command-line client. Blocks the calling thread: call it from a worker thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace moxly {

class ProcessRunner {
public:
    struct Result {
        // The exit code; 128 + the signal's number when a signal ended the child; -1 when it
        // could not be started.
        int32_t status = -1;
        QByteArray output;  // everything the child wrote to its standard output (up to the limit)
        bool overLimit = false;  // the child was stopped for going beyond a limit
    };

    // What a child may do while it runs; one that goes beyond is stopped as at its deadline.
    struct Limits {
        // The most standard output it may write; the output is cut there. 0: no limit.
        qint64 maxOutputBytes = 0;
        // Asked every pollInterval while it runs (on the calling thread): false stops it.
        std::function<bool()> withinLimits;
    };

    // How often the runner looks at the child, and how long a child asked to stop at its deadline
    // has before it is killed.
    static constexpr std::chrono::milliseconds pollInterval{50};
    static constexpr std::chrono::milliseconds killGrace{2'000};
    // The search path the child gets.
    static constexpr const char* childPath = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin";

    // Starts the executable at `path` with `arguments` (no shell is involved), the application's
    // environment plus GH_PROMPT_DISABLED=1 and PATH=childPath, its standard output into a pipe
    // read to the end on a reader thread of its own ("moxly.updater.read") and its standard error
    // to /dev/null. A child still running at the deadline gets SIGTERM, then SIGKILL killGrace
    // later. Every wait is bounded: output still open killGrace after the child ended (a
    // grandchild holding the pipe) is cut off there.
    static Result run(const QString& path, const QStringList& arguments, std::chrono::milliseconds timeout);
    // As run, within the limits.
    static Result run(const QString& path, const QStringList& arguments, std::chrono::milliseconds timeout,
                      const Limits& limits);

    // Starts the executable at `path` with `arguments` and the application's environment, its
    // standard input, output and error on /dev/null, and does not wait for it: it outlives the
    // application. Answers the child's process id, or nothing with the reason in `error`.
    static std::optional<int64_t> spawnDetached(const QString& path, const QStringList& arguments, QString* error);

    // The places GitHub's command-line client is looked for, in order.
    static QStringList ghCandidates();
    // The first candidate that is an executable file, or nothing.
    static std::optional<QString> ghPath(const QStringList& candidates = ghCandidates());
};

} // namespace moxly
