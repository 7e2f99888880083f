#include "Runtime/Kernels/ComputePool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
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

// A region's range is cut into one home share per thread. Each thread takes slices of its own
// share first, from a cursor on a cache line of its own, then slices of the others' shares; so in
// the usual case no two threads touch the same line while a region runs, and a thread descheduled
// by other load on the machine has its share done by the rest. Cursors and finish counts carry the
// low 32 bits of the region's number in their high half: one of an older region reads as untouched,
// and a thread that arrives after its region is over finds every share taken by a later one and can
// never take a slice of it. Region numbers wrap, so "older" and "later" are told apart by the
// signed distance between them; every share is brought up to date each region (empty ones by the
// caller), so no mark is ever more than a region old.
constexpr int kIndexBits = 32;
constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;

uint64_t tagOf(uint64_t region)
{
    return region << kIndexBits;
}

// Regions from the mark's to the tag's: positive when the mark is older, negative when later.
int32_t regionsSince(uint64_t mark, uint64_t tag)
{
    return int32_t(uint32_t((tag >> kIndexBits) - (mark >> kIndexBits)));
}

constexpr int kSlicesPerShare = 4;   // so that a thread slowed down by other load is helped in time

struct alignas(64) Share {
    std::atomic<uint64_t> cursor{0};     // region mark | next index within the share
    std::atomic<uint64_t> finished{0};   // region mark | items of the share finished
};

struct ComputePool::State {
    int threads = 1;
    std::vector<std::thread> workers;
    std::unique_ptr<Share[]> shares;     // one per thread

    // Region being run; written by the caller before the region's number is published.
    // The number of the region they describe is stored before them, and read after them.
    std::atomic<uint64_t> described{0};
    std::atomic<const std::function<void(int64_t, int64_t)>*> fn{nullptr};
    std::atomic<int64_t> count{0};
    alignas(64) std::atomic<uint64_t> epoch{0};      // number of the current region
    std::atomic<bool> stopping{false};
    std::atomic<int> sleepers{0};

    std::mutex sleepMutex;
    std::condition_variable wake;

    std::mutex errorMutex;
    std::exception_ptr error;

    std::mutex regionMutex;   // one region at a time when several outside threads call in

    int64_t shareBegin(int64_t total, int share) const { return total * share / threads; }
    int64_t shareSize(int64_t total, int share) const { return shareBegin(total, share + 1) - shareBegin(total, share); }

    static void addFinished(Share& share, uint64_t tag, int64_t items)
    {
        uint64_t cur = share.finished.load(std::memory_order_relaxed);
        uint64_t next;
        do {
            const int32_t age = regionsSince(cur, tag);
            if (age < 0)
                return;   // cannot happen: a share's region ends only once all its items are counted
            const uint64_t done = age == 0 ? cur & kIndexMask : 0;
            next = tag | (done + uint64_t(items));
        } while (!share.finished.compare_exchange_weak(cur, next, std::memory_order_acq_rel));
    }

    // Runs slices of one share until it is taken; false when the region is already over.
    bool runShare(uint64_t tag, int64_t total, int index, const std::function<void(int64_t, int64_t)>& f)
    {
        Share& share = shares[size_t(index)];
        const int64_t begin = shareBegin(total, index), size = shareSize(total, index);
        if (size <= 0)
            return true;
        const int64_t step = std::max<int64_t>(1, (size + kSlicesPerShare - 1) / kSlicesPerShare);
        for (;;) {
            uint64_t cur = share.cursor.load(std::memory_order_acquire);
            int64_t offset;
            do {
                const int32_t age = regionsSince(cur, tag);
                if (age < 0)
                    return false;   // a later region has begun: this one is over
                offset = age == 0 ? int64_t(cur & kIndexMask) : 0;
                if (offset >= size)
                    return true;    // every slice of the share is taken
            } while (!share.cursor.compare_exchange_weak(cur, tag | uint64_t(offset + step), std::memory_order_acq_rel));
            // Holding a slice of this region keeps it (and its fields) alive until the slice is done.
            const int64_t end = std::min(size, offset + step);
            try {
                f(begin + offset, begin + end);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error)
                    error = std::current_exception();
            }
            addFinished(share, tag, end - offset);
        }
    }

    // Takes part in region `region` as thread `self`: its own share, then slices of the others'.
    void runRegion(uint64_t region, int self)
    {
        // The region's fields are read before the number of the region they describe, so they are
        // known to be this region's (a later one may have replaced them once this one was over).
        const int64_t total = count.load(std::memory_order_relaxed);
        const auto* f = fn.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (described.load(std::memory_order_relaxed) != region || !f)
            return;
        const uint64_t tag = tagOf(region);
        if (self == 0 && total < threads) {
            for (int i = 0; i < threads; ++i) {
                if (shareSize(total, i) == 0) {
                    shares[size_t(i)].cursor.store(tag, std::memory_order_relaxed);
                    shares[size_t(i)].finished.store(tag, std::memory_order_relaxed);
                }
            }
        }
        for (int i = 0; i < threads; ++i)
            if (!runShare(tag, total, (self + i) % threads, *f))
                return;
    }

    // The caller's wait, once every slice is taken: every share's items are finished.
    void waitFinished(uint64_t region, int64_t total)
    {
        const uint64_t tag = tagOf(region);
        for (int i = 0; i < threads; ++i) {
            const int64_t size = shareSize(total, i);
            if (size <= 0)
                continue;
            const uint64_t want = tag | uint64_t(size);
            Share& share = shares[size_t(i)];
            spinUntil([&] { return share.finished.load(std::memory_order_acquire) == want; },
                      std::chrono::steady_clock::time_point::max());
        }
    }

    void workerLoop(const void* owner, int self)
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
            runRegion(now, self);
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

// Memory bandwidth bounds a decoded token, and it grows up to about eight threads. Measured on an
// 8-core machine, quiet: 8 threads decode a token in 5.8-7.5 ms, 6 in 8.0-8.7, 4 in 8.4; with
// other programs busy on the same cores, 8 threads are no slower than fewer. So every core, up to eight.
constexpr int kMostDefaultThreads = 8;
constexpr int kMostThreads = 256;

namespace {

// The setting as a number of threads: nothing when it is not a whole number of 1 or more (the
// number as written otherwise, however large).
std::optional<long> settingValue(const char* setting)
{
    if (!setting || !*setting)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(setting, &end, 10);
    if (errno != 0 || !end || *end != '\0' || n <= 0)
        return std::nullopt;
    return n;
}

} // namespace

int ComputePool::defaultThreads(int cores, const char* setting)
{
    if (const std::optional<long> n = settingValue(setting))
        return int(std::min<long>(*n, kMostThreads));
    return std::clamp(cores, 1, kMostDefaultThreads);
}

std::string ComputePool::settingProblem(int cores, const char* setting)
{
    if (!setting || !*setting)
        return {};
    const std::optional<long> n = settingValue(setting);
    if (n && *n <= kMostThreads)
        return {};
    const std::string used = std::to_string(defaultThreads(cores, setting));
    const std::string named = std::string(threadsVariable) + "=\"" + setting + "\"";
    if (n)
        return named + " is more threads than the " + std::to_string(kMostThreads) + " allowed; using " + used;
    return named + " is not a number of threads (a whole number of 1 or more); using " + used
           + ", this machine's default";
}

int ComputePool::defaultThreads()
{
    const int cores = machineCores();
    const char* setting = std::getenv(threadsVariable);
    // Every pool asks; the complaint is made once for each value the variable is given.
    const std::string problem = settingProblem(cores, setting);
    if (!problem.empty()) {
        static std::mutex toldLock;
        static std::string told;
        std::lock_guard guard(toldLock);
        if (problem != told) {
            std::fprintf(stderr, "moxly: %s\n", problem.c_str());
            told = problem;
        }
    }
    return defaultThreads(cores, setting);
}

ComputePool::ComputePool(int threads)
    : state_(std::make_unique<State>())
{
    state_->threads = threads > 0 ? threads : defaultThreads();
    state_->shares = std::make_unique<Share[]>(size_t(state_->threads));
    state_->workers.reserve(size_t(state_->threads - 1));
    for (int i = 1; i < state_->threads; ++i)
        state_->workers.emplace_back(
            [s = state_.get(), owner = static_cast<const void*>(this), i] { s->workerLoop(owner, i); });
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
    // Describe the region, then publish it.
    s.described.store(number, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    s.fn.store(&fn, std::memory_order_relaxed);
    s.count.store(count, std::memory_order_relaxed);
    s.error = nullptr;
    s.epoch.store(number, std::memory_order_seq_cst);
    if (s.sleepers.load(std::memory_order_seq_cst) > 0) {
        { std::lock_guard lock(s.sleepMutex); }
        s.wake.notify_all();
    }

    const void* previous = tlsActivePool;
    tlsActivePool = this;
    s.runRegion(number, 0);
    tlsActivePool = previous;
    s.waitFinished(number, count);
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
