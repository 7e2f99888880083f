#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace moxly;

TEST(VirtualScheduler, RunsDelayedTasksAtTheirExactTimes)
{
    VirtualScheduler s;
    std::vector<std::pair<int, int64_t>> ran;
    s.postAfter(50, [&] { ran.push_back({50, s.now()}); });
    s.postAfter(12, [&] { ran.push_back({12, s.now()}); });
    s.postAfter(20, [&] {
        ran.push_back({20, s.now()});
        // Posted from inside a task: due 20 ms after this task's time.
        s.postAfter(20, [&] { ran.push_back({40, s.now()}); });
    });
    s.advance(11);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(s.now(), 11);
    s.advance(39);
    const std::vector<std::pair<int, int64_t>> expected{{12, 12}, {20, 20}, {40, 40}, {50, 50}};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(s.now(), 50);
    EXPECT_EQ(s.pendingCount(), 0);
}

TEST(VirtualScheduler, SameTimeKeepsPostingOrderAndCancelWorks)
{
    VirtualScheduler s;
    std::vector<int> ran;
    s.post([&] { ran.push_back(1); });
    TaskHandle h = s.postAfter(0, [&] { ran.push_back(2); });
    s.post([&] { ran.push_back(3); });
    TaskHandle later = s.postAfter(80, [&] { ran.push_back(4); });
    h.cancel();
    EXPECT_TRUE(later.isPending());
    EXPECT_EQ(s.nextDelay(), 0);
    EXPECT_EQ(s.runUntilIdle(), 2);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(s.nextDelay(), 80);
    EXPECT_EQ(s.drain(), 1);
    EXPECT_EQ(s.now(), 80);
    EXPECT_FALSE(later.isPending());
    EXPECT_FALSE(h.isPending());
    EXPECT_EQ(s.nextDelay(), -1);
}

TEST(VirtualScheduler, WallClockFollowsVirtualTime)
{
    VirtualScheduler s;
    const QDateTime start = QDateTime::fromString(QStringLiteral("2024-06-01T23:59:59Z"), Qt::ISODate);
    s.setCurrentDateTime(start);
    s.advance(1500);
    EXPECT_EQ(s.currentDateTime(), start.addMSecs(1500));
}

TEST(VirtualScheduler, WaitForRunsTasksPostedFromOtherThreads)
{
    VirtualScheduler s;
    std::atomic<int> done{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            s.post([&] { done.fetch_add(1); });
    });
    EXPECT_TRUE(s.waitFor([&] { return done.load() == 100; }));
    worker.join();
}

TEST(QtScheduler, RunsPostsFromAnyThreadOnTheMainThreadAndHonoursCancel)
{
    QtScheduler& s = QtScheduler::shared();
    QThread* mainThread = QCoreApplication::instance()->thread();
    std::atomic<int> onMain{0};
    bool cancelledRan = false;
    bool delayedRan = false;
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i)
            s.post([&] { onMain += QThread::currentThread() == mainThread; });
    });
    worker.join();
    TaskHandle cancelled = s.postAfter(5, [&] { cancelledRan = true; });
    cancelled.cancel();
    const int64_t start = s.now();
    int64_t ranAfter = -1;
    s.postAfter(30, [&] {
        delayedRan = true;
        ranAfter = s.now() - start;
    });
    QElapsedTimer guard;
    guard.start();
    while (!delayedRan && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(onMain.load(), 10);
    EXPECT_TRUE(delayedRan);
    EXPECT_GE(ranAfter, 30);
    EXPECT_FALSE(cancelledRan);
}
