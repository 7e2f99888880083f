#pragma once
// Measures how long the main thread leaves its event loop unattended: a thread of its own hands
// the loop a small task every few milliseconds and notes how late it runs. Started only when the
// environment variable MOXLY_MAIN_THREAD_WATCH names a file; the figures are written there when
// the watch ends (the longest wait, how many waits passed a frame of 16 ms, and every wait of
// noteMs or more with the time it began), for the benchmarks that type into other applications
// while it runs.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace moxly {

class MainThreadWatch {
public:
    // The watch the environment asks for, or nothing. Create on the main thread.
    static std::unique_ptr<MainThreadWatch> fromEnvironment();

    MainThreadWatch(QString path, int intervalMs);
    ~MainThreadWatch();
    MainThreadWatch(const MainThreadWatch&) = delete;
    MainThreadWatch& operator=(const MainThreadWatch&) = delete;

    static constexpr double frameMs = 16.0;
    static constexpr double noteMs = 4.0;

    // The figures so far, as they are written to the file.
    QString report() const;

private:
    void run();

    const QString path_;
    const int intervalMs_;
    std::unique_ptr<QObject> receiver_; // main thread
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false; // guarded by mutex_
    int64_t pings_ = 0;     // guarded by mutex_
    int64_t overFrame_ = 0; // guarded by mutex_
    struct Wait {
        double ms;
        int64_t startedMsSinceEpoch;
    };
    double longest_ = 0;      // guarded by mutex_
    std::vector<Wait> waits_; // those of noteMs or more, in order; guarded by mutex_
};

} // namespace moxly
