#include "Support/CancelToken.h"
#include "Support/SerialQueue.h"
#include "Support/ThreadPool.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <vector>

using namespace moxly;

TEST(SerialQueue, RunsInOrderOnOneThread)
{
    SerialQueue q(QStringLiteral("moxly.test"));
    EXPECT_EQ(q.name(), QStringLiteral("moxly.test"));
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 200; ++i)
        q.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    const size_t seen = q.sync([&] { return order.size(); });
    EXPECT_EQ(seen, 200u);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsInlineAndPassesExceptions)
{
    SerialQueue q(QStringLiteral("moxly.test.nested"));
    const int v = q.sync([&] { return q.sync([&] { return q.isCurrent() ? 7 : 0; }); });
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(q.isCurrent());
    EXPECT_THROW(q.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    q.sync([] {}); // still serving after an exception
}

TEST(SerialQueue, DestructionRunsWhatWasQueued)
{
    std::atomic<int> ran{0};
    {
        SerialQueue q(QStringLiteral("moxly.test.drain"));
        for (int i = 0; i < 50; ++i)
            q.async([&] { ran++; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(ThreadPool, SubmitReturnsResults)
{
    ThreadPool& pool = ThreadPool::shared();
    EXPECT_GE(pool.maxThreads(), 2);
    std::vector<std::future<int>> results;
    for (int i = 0; i < 32; ++i)
        results.push_back(pool.submit([i] { return i * i; }));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(results[i].get(), i * i);
}

TEST(CancelToken, CopiesShareTheFlag)
{
    CancelToken a;
    CancelToken b = a;
    CancelToken other;
    EXPECT_FALSE(b.isCancelled());
    a.cancel();
    EXPECT_TRUE(b.isCancelled());
    EXPECT_FALSE(other.isCancelled());
    EXPECT_TRUE(a == b);
}
