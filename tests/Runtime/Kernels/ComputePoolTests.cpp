#include "Runtime/Kernels/ComputePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using moxly::rt::ComputePool;

TEST(ComputePool, TakesItsSizeFromTheEnvironmentWhenNoneIsGiven)
{
    const char* before = std::getenv(ComputePool::threadsVariable);
    const std::string saved = before ? before : "";
    unsetenv(ComputePool::threadsVariable);
    EXPECT_EQ(ComputePool().threads(), ComputePool::defaultThreads(ComputePool::machineCores(), nullptr));
    setenv(ComputePool::threadsVariable, "3", 1);
    EXPECT_EQ(ComputePool().threads(), 3);
    EXPECT_EQ(ComputePool(2).threads(), 2);
    if (before)
        setenv(ComputePool::threadsVariable, saved.c_str(), 1);
    else
        unsetenv(ComputePool::threadsVariable);
}

TEST(ComputePool, SlicesCoverTheRangeExactlyOnce)
{
    for (int threads : {1, 2, 5}) {
        ComputePool pool(threads);
        for (int64_t count : {0, 1, 2, 7, 64, 1001}) {
            std::vector<std::atomic<int>> hits(size_t(count + 1));
            std::atomic<int> badSlices{0};
            for (int repeat = 0; repeat < 20; ++repeat) {
                pool.parallelFor(count, [&](int64_t b, int64_t e) {
                    if (b < 0 || e > count || b >= e)
                        ++badSlices;
                    for (int64_t i = b; i < e; ++i)
                        ++hits[size_t(i)];
                });
            }
            EXPECT_EQ(badSlices.load(), 0);
            for (int64_t i = 0; i < count; ++i)
                ASSERT_EQ(hits[size_t(i)].load(), 20) << "threads " << threads << " count " << count << " at " << i;
        }
    }
}

TEST(ComputePool, RunsOnSeveralThreadsWithTheCallerTakingPart)
{
    ComputePool pool(4);
    std::mutex m;
    std::vector<std::thread::id> ids;
    const auto caller = std::this_thread::get_id();
    bool callerTookPart = false;
    for (int repeat = 0; repeat < 200 && (!callerTookPart || ids.size() < 2); ++repeat) {
        pool.parallelFor(64, [&](int64_t, int64_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            std::lock_guard lock(m);
            if (std::this_thread::get_id() == caller)
                callerTookPart = true;
            if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) == ids.end())
                ids.push_back(std::this_thread::get_id());
        });
    }
    EXPECT_TRUE(callerTookPart);
    EXPECT_GE(ids.size(), 2u);
}

TEST(ComputePool, RethrowsTheFirstErrorAndStaysUsable)
{
    ComputePool pool(3);
    EXPECT_THROW(pool.parallelFor(100, [](int64_t b, int64_t e) {
        if (b <= 50 && 50 < e)
            throw std::runtime_error("slice failed");
    }), std::runtime_error);
    std::atomic<int64_t> sum{0};
    pool.parallelFor(100, [&](int64_t b, int64_t e) { sum += e - b; });
    EXPECT_EQ(sum.load(), 100);
}

TEST(ComputePool, NestedAndConcurrentRegionsComplete)
{
    ComputePool pool(3);
    std::atomic<int64_t> inner{0};
    pool.parallelFor(8, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i)
            pool.parallelFor(10, [&](int64_t ib, int64_t ie) { inner += ie - ib; });
    });
    EXPECT_EQ(inner.load(), 80);

    std::atomic<int64_t> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&] {
            for (int r = 0; r < 50; ++r)
                pool.parallelFor(33, [&](int64_t b, int64_t e) { total += e - b; });
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(total.load(), 3 * 50 * 33);
}

TEST(ComputePool, WakesAfterWorkersHaveGoneToSleep)
{
    ComputePool pool(3);
    for (int round = 0; round < 3; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));   // past the spinning phase
        std::atomic<int64_t> sum{0};
        pool.parallelFor(1000, [&](int64_t b, int64_t e) { sum += e - b; });
        EXPECT_EQ(sum.load(), 1000);
    }
}

TEST(ComputePool, AThreadHeldInASliceDoesNotHoldBackTheRestOfItsShare)
{
    // The first slice to start waits until every other item is done, which only happens if the
    // other threads take the rest of the stuck thread's share as well as their own.
    for (int threads : {2, 3, 8}) {
        ComputePool pool(threads);
        const int64_t count = 40 * threads;
        std::atomic<int64_t> done{0};
        std::atomic<bool> stuckTaken{false}, timedOut{false};
        pool.parallelFor(count, [&](int64_t b, int64_t e) {
            if (!stuckTaken.exchange(true)) {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (done.load() < count - (e - b)) {
                    if (std::chrono::steady_clock::now() > giveUp) {
                        timedOut = true;
                        break;
                    }
                    std::this_thread::yield();
                }
            }
            done += e - b;
        });
        EXPECT_FALSE(timedOut.load()) << threads << " threads";
        EXPECT_EQ(done.load(), count);
    }
}

TEST(ComputePool, DefaultThreadsAreTheCoresUpToEightUnlessSet)
{
    struct Case {
        int cores;
        const char* setting;
        int threads;
    };
    const Case cases[] = {
        {8, nullptr, 8}, {64, nullptr, 8}, {10, nullptr, 8}, {6, nullptr, 6}, {5, nullptr, 5}, {4, nullptr, 4},
        {2, nullptr, 2}, {1, nullptr, 1},  {0, nullptr, 1},
        {8, "", 8},      {8, "7", 7},      {2, "8", 8},      {8, "1", 1},
        {6, "0", 6},     {6, "-2", 6},     {6, "two", 6},    {6, "3x", 6},   {6, "99999999999999999999", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputePool::defaultThreads(c.cores, c.setting), c.threads)
            << c.cores << " cores, setting " << (c.setting ? c.setting : "(none)");
}

TEST(ComputePool, ASettingThatIsNotUsedAsItStandsIsReportedOnceWithWhatIsUsed)
{
    struct Case {
        const char* setting;
        std::string problem;
    };
    const std::string notANumber = " is not a number of threads (a whole number of 1 or more); using 6, this machine's default";
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"1", ""},
        {"256", ""},
        {"0", "MOXLY_COMPUTE_THREADS=\"0\"" + notANumber},
        {"-2", "MOXLY_COMPUTE_THREADS=\"-2\"" + notANumber},
        {"eight", "MOXLY_COMPUTE_THREADS=\"eight\"" + notANumber},
        {"3x", "MOXLY_COMPUTE_THREADS=\"3x\"" + notANumber},
        {" 4", ""},
        {"257", "MOXLY_COMPUTE_THREADS=\"257\" is more threads than the 256 allowed; using 256"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputePool::settingProblem(6, c.setting), c.problem) << (c.setting ? c.setting : "(none)");

    // From the environment: one line however many pools are made, and one more for a new value.
    const char* before = std::getenv(ComputePool::threadsVariable);
    const std::string saved = before ? before : "";
    const int fallback = ComputePool::defaultThreads(ComputePool::machineCores(), nullptr);
    testing::internal::CaptureStderr();
    setenv(ComputePool::threadsVariable, "eight", 1);
    EXPECT_EQ(ComputePool().threads(), fallback);
    EXPECT_EQ(ComputePool().threads(), fallback);
    setenv(ComputePool::threadsVariable, "0", 1);
    EXPECT_EQ(ComputePool::defaultThreads(), fallback);
    setenv(ComputePool::threadsVariable, "2", 1);
    EXPECT_EQ(ComputePool::defaultThreads(), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string used = "; using " + std::to_string(fallback) + ", this machine's default\n";
    EXPECT_EQ(err, "moxly: MOXLY_COMPUTE_THREADS=\"eight\" is not a number of threads (a whole number of 1 or more)" + used
                       + "moxly: MOXLY_COMPUTE_THREADS=\"0\" is not a number of threads (a whole number of 1 or more)" + used);
    if (before)
        setenv(ComputePool::threadsVariable, saved.c_str(), 1);
    else
        unsetenv(ComputePool::threadsVariable);
}
