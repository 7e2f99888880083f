#include "Runtime/Kernels/ComputePool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MOXLY_CPU_RELAX() _mm_pause()
#else
#define MOXLY_CPU_RELAX() std::this_thread::yield()
#endif

namespace moxly::rt {

namespace {

// How long an idle worker keeps polling for the next region before it sleeps. A decode step runs
// a few hundred regions separated by microseconds of serial work; this keeps all of them on the
// fast path, and a pool left alone sleeps within a fraction of a millisecond. For the first
// stretch a poller only pauses (a yield is a system call, dearer than the gap between two regions
// on a virtual machine); after it, polling threads yield every few microseconds, so that on a busy
// machine they hand the core to a thread that holds a slice (often our own caller) instead of
// spinning against it.
constexpr auto kSpinTime = std::chrono::microseconds(300);
constexpr auto kQuietSpinTime = std::chrono::microseconds(40);

// Polls `done` until it answers true: pauses only for kQuietSpinTime, then yields between polls.
template <class Done>
bool spinUntil(Done done, std::chrono::steady_clock::time_point giveUp)
{
    const auto start = std::chrono::steady_clock::now();
    const auto quietUntil = start + kQuietSpinTime;
    int polls = 0;
    while (!done()) {
        MOXLY_CPU_RELAX();
        if (++polls % 64 == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now > giveUp)
                return false;
            if (now > quietUntil)
                std::this_thread::yield();
        }
    }
    return true;
}

thread_local const void* tlsActivePool = nullptr;

} // namespace

// A region hands out slices from one counter that carries the region's number in its high bits, so
// a worker that arrives after its region is over can never take a slice of the next one. The caller
// waits for the slices to be finished, not for every worker to show up: a worker descheduled by other
// load on the machine does not hold a region back unless it has already taken a slice.
constexpr int kIndexBits = 40;
constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;

struct ComputePool::State {
    int threads = 1;
    std::vector<std::thread> workers;

    // Region being run; written by the caller before the region's number is published.
    std::atomic<const std::function<void(int64_t, int64_t)>*> fn{nullptr};
    std::atomic<int64_t> count{0};
    std::atomic<int64_t> chunk{1};
    alignas(64) std::atomic<uint64_t> next{0};       // region number << 40 | next index
    alignas(64) std::atomic<int64_t> completed{0};   // items finished in the current region
    alignas(64) std::atomic<uint64_t> epoch{0};      // number of the current region
    std::atomic<bool> stopping{false};
    std::atomic<int> sleepers{0};

    std::mutex sleepMutex;
    std::condition_variable wake;

    std::mutex errorMutex;
    std::exception_ptr error;

    std::mutex regionMutex;   // one region at a time when several outside threads call in

    void runSlices(uint64_t region)
    {
        const uint64_t tag = (region << kIndexBits) & ~kIndexMask;
        for (;;) {
            uint64_t cur = next.load(std::memory_order_acquire);
            const int64_t total = count.load(std::memory_order_relaxed);
            const int64_t step = chunk.load(std::memory_order_relaxed);
            int64_t begin;
            do {
                if ((cur & ~kIndexMask) != tag)
                    return;   // the region is over
                begin = int64_t(cur & kIndexMask);
                if (begin >= total)
                    return;
            } while (!next.compare_exchange_weak(cur, cur + uint64_t(step), std::memory_order_acq_rel));
            // Holding a slice of this region keeps it (and its fields) alive until the slice is done.
            const int64_t end = std::min(total, begin + step);
            try {
                (*fn.load(std::memory_order_relaxed))(begin, end);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error)
                    error = std::current_exception();
            }
            completed.fetch_add(end - begin, std::memory_order_acq_rel);
        }
    }

    void workerLoop(const void* owner)
    {
        tlsActivePool = owner;
        uint64_t seen = 0;
        for (;;) {
            uint64_t now = epoch.load(std::memory_order_acquire);
            if (now == seen && !stopping.load(std::memory_order_relaxed)) {
                spinUntil([&] { return (now = epoch.load(std::memory_order_acquire)) != seen; },
                          std::chrono::steady_clock::now() + kSpinTime);
                if (now == seen) {
                    sleepers.fetch_add(1, std::memory_order_seq_cst);
                    {
                        std::unique_lock lock(sleepMutex);
                        wake.wait(lock, [&] {
                            return epoch.load(std::memory_order_seq_cst) != seen
                                   || stopping.load(std::memory_order_seq_cst);
                        });
                    }
                    sleepers.fetch_sub(1, std::memory_order_relaxed);
                    now = epoch.load(std::memory_order_acquire);
                }
            }
            if (stopping.load(std::memory_order_acquire))
                return;
            seen = now;
            runSlices(now);
        }
    }
};

int ComputePool::machineCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

ComputePool::ComputePool(int threads)
    : state_(std::make_unique<State>())
{
    state_->threads = threads > 0 ? threads : machineCores();
    state_->workers.reserve(size_t(state_->threads - 1));
    for (int i = 1; i < state_->threads; ++i)
        state_->workers.emplace_back([s = state_.get(), owner = static_cast<const void*>(this)] { s->workerLoop(owner); });
}

ComputePool::~ComputePool()
{
    {
        std::lock_guard lock(state_->sleepMutex);
        state_->stopping.store(true, std::memory_order_seq_cst);
        state_->epoch.fetch_add(1, std::memory_order_seq_cst);
    }
    state_->wake.notify_all();
    for (auto& t : state_->workers)
        t.join();
}

int ComputePool::threads() const
{
    return state_->threads;
}

void ComputePool::parallelFor(int64_t count, const std::function<void(int64_t, int64_t)>& fn)
{
    if (count <= 0)
        return;
    State& s = *state_;
    // Inline when there is nothing to share or when called from inside one of our own regions.
    if (count == 1 || s.workers.empty() || tlsActivePool == this) {
        fn(0, count);
        return;
    }

    if (uint64_t(count) > kIndexMask / 2)
        throw std::length_error("parallel region too large");
    std::lock_guard region(s.regionMutex);
    const uint64_t number = s.epoch.load(std::memory_order_relaxed) + 1;
    // Close the previous region's counter first, then describe the new region, then publish it.
    s.next.store((number << kIndexBits) & ~kIndexMask, std::memory_order_seq_cst);
    s.fn.store(&fn, std::memory_order_relaxed);
    s.count.store(count, std::memory_order_relaxed);
    // Several slices per thread so that a thread slowed down by other load is helped by the rest.
    s.chunk.store(std::max<int64_t>(1, (count + 4 * s.threads - 1) / (4 * s.threads)), std::memory_order_relaxed);
    s.completed.store(0, std::memory_order_relaxed);
    s.error = nullptr;
    s.epoch.store(number, std::memory_order_seq_cst);
    if (s.sleepers.load(std::memory_order_seq_cst) > 0) {
        { std::lock_guard lock(s.sleepMutex); }
        s.wake.notify_all();
    }

    const void* previous = tlsActivePool;
    tlsActivePool = this;
    s.runSlices(number);
    tlsActivePool = previous;

    spinUntil([&] { return s.completed.load(std::memory_order_acquire) == count; },
              std::chrono::steady_clock::time_point::max());
    std::exception_ptr e;
    {
        std::lock_guard lock(s.errorMutex);
        e = s.error;
        s.error = nullptr;
    }
    if (e)
        std::rethrow_exception(e);
}

} // namespace moxly::rt
