#include "Core/Update/ProcessRunner.h"

#include "Support/SerialQueue.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace moxly {

namespace {

using Clock = std::chrono::steady_clock;

// The reader's side of the standard-output pipe: it owns the read end and closes it when done.
struct OutputReader {
    explicit OutputReader(qint64 maxBytes) : maxBytes(maxBytes) {}

    const qint64 maxBytes;  // 0: no limit
    QByteArray bytes;
    std::atomic<bool> stop{false};
    std::atomic<bool> overflow{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    void read(int fd)
    {
        std::vector<char> buffer(64 * 1024);
        pollfd watch{fd, POLLIN, 0};
        while (!stop.load(std::memory_order_acquire)) {
            const int ready = poll(&watch, 1, int(ProcessRunner::pollInterval.count()));
            if (ready == 0 || (ready < 0 && errno == EINTR))
                continue;
            if (ready < 0)
                break;
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                bytes.append(buffer.data(), qsizetype(n));
                // Past the limit nothing more is read: the child's next write fails.
                if (maxBytes > 0 && bytes.size() > maxBytes) {
                    bytes.truncate(qsizetype(maxBytes));
                    overflow.store(true, std::memory_order_release);
                    break;
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                break;
        }
        ::close(fd);
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    }

    bool waitUntil(Clock::time_point limit)
    {
        std::unique_lock lock(mutex);
        return finished.wait_until(lock, limit, [&] { return done; });
    }
};

// The application's environment with the two entries the helpers need.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("GH_PROMPT_DISABLED=", 0) == 0 || entry.rfind("PATH=", 0) == 0)
            continue;
        entries.push_back(entry);
    }
    entries.push_back("GH_PROMPT_DISABLED=1");
    entries.push_back(std::string("PATH=") + ProcessRunner::childPath);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    for (std::string& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// Starts the child with the given environment and standard error on /dev/null: standard output
// to outputFd, or, when that is negative (a detached child), standard input and output on
// /dev/null too. Answers posix_spawn's result.
int spawn(pid_t* pid, const QString& path, const QStringList& arguments, std::vector<std::string> environment,
          int outputFd)
{
    std::vector<std::string> argStrings{QFile::encodeName(path).toStdString()};
    for (const QString& a : arguments)
        argStrings.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Nobody reads the errors: sent to a pipe, a talkative child would block once it filled.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child starts with no blocked signals and default handlers, whatever this thread has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int spawned = posix_spawn(pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

int32_t statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Looks whether the child has ended, for at most until `limit`, every pollInterval; gives up
// early once `stopLooking` says so.
std::optional<int> waitForExit(pid_t pid, Clock::time_point limit, const std::function<bool()>& stopLooking = {})
{
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;  // reaped elsewhere; its status is lost
        if (Clock::now() >= limit || (stopLooking && stopLooking()))
            return std::nullopt;
        std::this_thread::sleep_for(ProcessRunner::pollInterval);
    }
}

} // namespace

ProcessRunner::Result ProcessRunner::run(const QString& path, const QStringList& arguments,
                                         std::chrono::milliseconds timeout)
{
    return run(path, arguments, timeout, Limits{});
}

ProcessRunner::Result ProcessRunner::run(const QString& path, const QStringList& arguments,
                                         std::chrono::milliseconds timeout, const Limits& limits)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};

    pid_t pid = -1;
    const int spawned = spawn(&pid, path, arguments, childEnvironment(), pipeFds[1]);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return {};
    }

    const Clock::time_point deadline = Clock::now() + timeout;
    auto reader = std::make_shared<OutputReader>(limits.maxOutputBytes);
    Result result;
    {
        SerialQueue readQueue(QStringLiteral("moxly.updater.read"));
        readQueue.async([reader, fd = pipeFds[0]] { reader->read(fd); });

        auto overLimit = [&] {
            result.overLimit = result.overLimit || reader->overflow.load(std::memory_order_acquire)
                || (limits.withinLimits && !limits.withinLimits());
            return result.overLimit;
        };
        std::optional<int> status = waitForExit(pid, deadline, overLimit);
        if (!status) {
            ::kill(pid, SIGTERM);
            status = waitForExit(pid, Clock::now() + killGrace);
        }
        if (!status) {
            ::kill(pid, SIGKILL);
            int s = 0;
            pid_t r;
            do
                r = waitpid(pid, &s, 0);
            while (r < 0 && errno == EINTR);
            status = r == pid ? s : -1;
        }
        result.status = *status == -1 ? -1 : statusOf(*status);

        if (!reader->waitUntil(Clock::now() + killGrace))
            reader->stop.store(true, std::memory_order_release);
        // Leaving the block waits for the reader to close its end.
    }
    // A child may write beyond the limit and end before it is looked at again.
    result.overLimit = result.overLimit || reader->overflow.load(std::memory_order_acquire);
    result.output = std::move(reader->bytes);
    return result;
}

std::optional<int64_t> ProcessRunner::spawnDetached(const QString& path, const QStringList& arguments, QString* error)
{
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e)
        environment.emplace_back(*e);
    pid_t pid = -1;
    const int spawned = spawn(&pid, path, arguments, std::move(environment), -1);
    if (spawned != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(spawned));
        return std::nullopt;
    }
    return int64_t(pid);
}

QStringList ProcessRunner::ghCandidates()
{
    return {QStringLiteral("/opt/homebrew/bin/gh"), QStringLiteral("/usr/local/bin/gh"), QStringLiteral("/usr/bin/gh")};
}

std::optional<QString> ProcessRunner::ghPath(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        const QByteArray native = QFile::encodeName(candidate);
        struct stat info;
        if (::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace moxly
