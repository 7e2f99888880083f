#pragma once
// A persistent pool of compute threads for the runtime's kernels. Workers spin briefly after each
// parallel region and then sleep, so the many short regions of a decode step start in well under a
// microsecond while an idle pool costs nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace moxly::rt {

class ComputePool {
public:
    explicit ComputePool(int threads = 0);   // 0: defaultThreads()
    ~ComputePool();
    ComputePool(const ComputePool&) = delete;
    ComputePool& operator=(const ComputePool&) = delete;

    int threads() const;

    // Calls fn(begin, end) on disjoint slices covering [0, count), on the pool's threads (the
    // caller takes part); returns when all are done. The first exception thrown by fn is rethrown
    // here once every slice has finished. A call made from inside fn runs inline on that thread.
    // Calls from several outside threads are served one region at a time.
    void parallelFor(int64_t count, const std::function<void(int64_t begin, int64_t end)>& fn);

    // The number of cores this process may run on.
    static int machineCores();

    // The environment variable that sets the number of compute threads (a positive number).
    static constexpr const char* threadsVariable = "MOXLY_COMPUTE_THREADS";
    // The pool's size when none is given: the variable's value when it holds a positive number
    // (at most 256), else the machine's cores, at most eight (more add nothing to a decoded token).
    // A value that is not used as it stands is reported on standard error, once for each value.
    static int defaultThreads();
    static int defaultThreads(int cores, const char* setting);
    // What is wrong with a setting, in one line that names it and the number used instead; empty
    // when the setting is absent, empty or used as it stands.
    static std::string settingProblem(int cores, const char* setting);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace moxly::rt
