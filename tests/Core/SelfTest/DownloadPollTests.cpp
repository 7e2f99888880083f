// The download mode's polls on scripted store states and a clock that moves only when they sleep.
#include "Core/Local/ModelCatalog.h"
#include "Core/SelfTest/DownloadSelfTest.h"
#include "Core/SelfTest/SelfTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace moxly {
namespace {

using testing::ElementsAreArray;
using Poll = std::optional<int> (*)(const DownloadSelfTest::StateReader&, const DownloadSelfTest::Clock&,
                                    DownloadSelfTest::Progress&);

ModelState at(int64_t received, int64_t total = 1000) { return ModelState::downloading(received, total); }

// A store that goes through `states`, one per poll, and then stays in the last one.
struct Script {
    std::vector<ModelState> states;
    size_t polls = 0;
    int64_t now = 0;

    DownloadSelfTest::StateReader reader()
    {
        return [this] { return states.at(std::min(polls++, states.size() - 1)); };
    }
    DownloadSelfTest::Clock clock()
    {
        return {[this] { return now; }, [this](int64_t ms) { now += ms; }};
    }
};

struct Outcome {
    std::optional<int> code;
    std::vector<std::string> lines;
    int64_t elapsedMs = 0;
};

Outcome poll(Poll function, std::vector<ModelState> states)
{
    Script script{std::move(states)};
    DownloadSelfTest::Progress progress;
    SelfTest::passed = 0;
    SelfTest::failed = 0;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const std::optional<int> code = function(script.reader(), script.clock(), progress);
    std::fflush(stdout);
    Outcome outcome{code, {}, script.now};
    for (const QString& line : QString::fromStdString(testing::internal::GetCapturedStdout()).split(u'\n', Qt::SkipEmptyParts))
        outcome.lines.push_back(line.toStdString());
    return outcome;
}

TEST(DownloadPolls, cancelPointAndItsEnds)
{
    const char* limitFail = "  FAIL  download reaches 35 % within 120 s  downloading(received: 349, total: 1000)";
    struct Case {
        const char* name;
        std::vector<ModelState> states;
        std::optional<int> code;
        std::vector<std::string> lines;
        int64_t failed;
    };
    const Case cases[] = {
        {"0.35 cancels at once", {at(350)}, std::nullopt, {"  progress 35%"}, 0},
        {"0.349 goes on until 35 % is seen",
         {ModelState::preparing(), at(349), at(349), at(351)}, std::nullopt, {"  progress 34%"}, 0},
        {"a total below 1 shows nothing and never cancels",
         {at(5, 0), at(400)}, std::nullopt, {"  progress 40%"}, 0},
        {"more than the total is capped at 100 %", {at(3000)}, std::nullopt, {"  progress 100%"}, 0},
        {"29 of 100 shows 29", {ModelState::downloading(29, 100), at(400)}, std::nullopt, {"  progress 29%"}, 0},
        {"a failure ends the mode",
         {at(100), ModelState::failed(QStringLiteral("The download server is busy right now (HTTP 500)."))}, 1,
         {"  progress 10%", "download failed early: The download server is busy right now (HTTP 500)."}, 0},
        {"installed before 35 % was seen",
         {at(100), ModelState::verifying(), ModelState::installed()}, 1,
         {"  progress 10%", "  FAIL  download reaches 35 % within 120 s  installed"}, 1},
        {"no outcome for 120 s", {at(349)}, 1, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = poll(&DownloadSelfTest::awaitCancelPoint, c.states);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(SelfTest::failed, c.failed);
        if (std::string(c.name) == "no outcome for 120 s") {
            // Progress lines every 2 s and more, then the fail line at 120 s.
            ASSERT_FALSE(o.lines.empty());
            EXPECT_EQ(o.lines.back(), limitFail);
            EXPECT_EQ(o.elapsedMs, DownloadSelfTest::pollLimitMs);
            continue;
        }
        EXPECT_THAT(o.lines, ElementsAreArray(c.lines));
    }
}

TEST(DownloadPolls, resumeEndsInstalledFailedOrAfter120s)
{
    {
        const Outcome o = poll(&DownloadSelfTest::awaitInstalled, {ModelState::preparing(), at(500), ModelState::verifying(),
                                                                  ModelState::installed()});
        EXPECT_EQ(o.code, std::nullopt);
        EXPECT_THAT(o.lines, ElementsAreArray({"  progress 50%"}));
    }
    {
        const Outcome o = poll(&DownloadSelfTest::awaitInstalled, {at(500), ModelState::failed(QStringLiteral("Disk full."))});
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(SelfTest::failed, 1);
        EXPECT_THAT(o.lines, ElementsAreArray({"  progress 50%", "resume failed: Disk full.",
                                               "  FAIL  resume completes  Disk full."}));
    }
    {
        const Outcome o = poll(&DownloadSelfTest::awaitInstalled, {ModelState::verifying()});
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(SelfTest::failed, 1);
        EXPECT_EQ(o.elapsedMs, DownloadSelfTest::pollLimitMs);
        EXPECT_THAT(o.lines, ElementsAreArray({"  FAIL  resume completes  verifying"}));
    }
}

TEST(DownloadPolls, progressLinesFirstThenAtMostEvery2s)
{
    // One poll every 100 ms; the share grows by 0.1 % a poll from 30 %.
    std::vector<ModelState> states;
    for (int64_t i = 0; i < 60; ++i)
        states.push_back(at(300 + i, 1000));
    const Outcome o = poll(&DownloadSelfTest::awaitCancelPoint, states);
    EXPECT_EQ(o.code, std::nullopt);
    // Lines at 0 ms, 2.1 s and 4.2 s: "more than 2 s" since the last one; 34.9 % is 34 %.
    EXPECT_THAT(o.lines, ElementsAreArray({"  progress 30%", "  progress 32%", "  progress 34%"}));
    EXPECT_EQ(o.elapsedMs, 5000);

    // Restarting makes the next line due at once.
    DownloadSelfTest::Progress progress;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    progress.show(at(100), 0);
    progress.show(at(200), 1000);
    progress.restart();
    progress.show(at(300), 1500);
    progress.show(at(349), 3500);
    progress.show(at(349), 3501);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  progress 10%\n  progress 30%\n  progress 34%\n");
}

TEST(DownloadPolls, settledPollStopsWhenNotBusyOrAfterItsPolls)
{
    Script busy{{ModelState::preparing()}};
    EXPECT_EQ(DownloadSelfTest::awaitSettled(busy.reader(), busy.clock(), 200), ModelState::preparing());
    EXPECT_EQ(busy.now, 20000);

    Script failing{{ModelState::preparing(), at(0, 0), ModelState::failed(QStringLiteral("Not found."))}};
    EXPECT_EQ(DownloadSelfTest::awaitSettled(failing.reader(), failing.clock(), 200),
              ModelState::failed(QStringLiteral("Not found.")));
    EXPECT_EQ(failing.now, 200);
}

TEST(DownloadPolls, bogusModelKeepsOnlyTheLicenceAddress)
{
    const LocalModelSpec lite = ModelCatalog::lite();
    const LocalModelSpec b = DownloadSelfTest::bogus(lite);
    EXPECT_EQ(b.id, QStringLiteral("mox-bogus"));
    EXPECT_EQ(b.name, QStringLiteral("Bogus"));
    EXPECT_TRUE(b.family.isEmpty() && b.blurb.isEmpty() && b.speed.isEmpty() && b.license.isEmpty()
                && b.attribution.isEmpty());
    EXPECT_EQ(b.repo, QStringLiteral("mlx-community/does-not-exist-moxly-xyz"));
    EXPECT_EQ(b.revision, QStringLiteral("main"));
    EXPECT_EQ(b.approxBytes, 1);
    EXPECT_EQ(b.licenseURL, lite.licenseURL);
    EXPECT_EQ(b.minRAMGB, 1);
    EXPECT_EQ(b.autoPriority, 0);
    EXPECT_EQ(b.manifestURL, std::nullopt);
    EXPECT_EQ(b.downloadURLTemplate, lite.downloadURLTemplate);
}

} // namespace
} // namespace moxly
