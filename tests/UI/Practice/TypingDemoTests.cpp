// The typing demo on a virtual clock with a fixed random part (5 ms a character): its timeline, the
// pieces each press takes, the finished message, the next cycle, cancelling, and what it draws.
#include "PracticeFixtures.h"

#include "UI/Design/Theme.h"
#include "UI/Practice/DemoKey.h"
#include "UI/Practice/TypingDemo.h"
#include "UI/Practice/TypingDemoModel.h"
#include "UI/Support/UiProbe.h"

using namespace moxly;
using namespace moxly::test;

namespace {

// With 5 ms drawn for every character each one takes 50 ms: the 37th is typed at 1800 ms.
constexpr int64_t ghostAt = 36 * 50 + 50 + 350;         // 2200
constexpr int64_t firstPressAt = ghostAt + 900;          // 3100
constexpr int64_t pressEvery = 120 + 380;
constexpr int64_t fadeAt = firstPressAt + 5 * pressEvery + 500; // 6100
constexpr int64_t lastCharacterAt = fadeAt + 10 * 70;    // 6800
constexpr int64_t nextCycleAt = lastCharacterAt + 70 + 2200;

struct Script {
    VirtualScheduler clock;
    QList<TypingDemoModel::Change> changes;
    TypingDemoModel model{clock, [] { return 5; }, [this](TypingDemoModel::Change c) { changes.append(c); }};

    // Moves the clock to the time (from the start).
    void at(int64_t ms) { clock.advance(ms - clock.now()); }
};

TEST(TypingDemoModel, RunsTheTimeline)
{
    Script s;
    s.model.start();
    EXPECT_EQ(s.model.typed(), QStringLiteral("H"));
    EXPECT_TRUE(s.model.cursorOn());
    EXPECT_EQ(s.model.caretGlyph(), QStringLiteral("|"));

    QStringList chunks;
    QString before;
    for (int64_t t = 1; t < nextCycleAt + 5; ++t) {
        s.at(t);
        const int64_t sincePress = t - firstPressAt;
        const bool inPress = sincePress >= 0 && sincePress < 5 * pressEvery && sincePress % pressEvery < 120;
        ASSERT_EQ(s.model.pressed().has_value(), inPress) << "at " << t << " ms";
        if (inPress && sincePress % pressEvery == 0) {
            chunks.append(s.model.typed().mid(before.size()));
            EXPECT_EQ(s.model.pressed(), QStringLiteral("tab"));
        }
        if (t < ghostAt) {
            ASSERT_TRUE(s.model.ghost().isEmpty()) << "no suggestion while the message is typed, at " << t;
        }
        if (t == ghostAt - 1) {
            EXPECT_EQ(s.model.typed(), TypingDemoModel::message);
        }
        if (t == ghostAt) {
            EXPECT_EQ(s.model.ghost(), TypingDemoModel::suggestion);
        }
        if (t == fadeAt - 1) {
            EXPECT_TRUE(s.model.typed().endsWith(QStringLiteral("review ")));
            EXPECT_EQ(s.model.ghost(), QStringLiteral("it today."));
        }
        if (t == fadeAt) {
            EXPECT_EQ(s.model.ghost(), QString());
        }
        if (t == lastCharacterAt || t == nextCycleAt - 1) {
            EXPECT_EQ(s.model.typed(), QStringLiteral("Hi Kivren, thanks for sending the updated proposal over. I'll "
                                                      "review  Talk soon!"));
        }
        if (t == nextCycleAt) {
            EXPECT_EQ(s.model.typed(), QStringLiteral("H")) << "a new cycle after the 2.2 s rest";
        }
        before = s.model.typed();
    }
    EXPECT_EQ(chunks, (QStringList{"ated ", "proposal ", "over. ", "I'll ", "review "}));
    EXPECT_EQ(s.changes.count(TypingDemoModel::Change::ghostShown), 1);
    EXPECT_EQ(s.changes.count(TypingDemoModel::Change::ghostFaded), 1);
}

TEST(TypingDemoModel, CancellingEndsTheCycleAtOnceAndBeginsNoOther)
{
    Script s;
    s.model.start();
    s.at(firstPressAt + 10);
    ASSERT_TRUE(s.model.pressed());
    s.model.cancel();
    EXPECT_FALSE(s.model.isRunning());
    EXPECT_EQ(s.clock.pendingCount(), 0);
    EXPECT_FALSE(s.model.pressed());
    EXPECT_TRUE(s.model.typed().endsWith(QStringLiteral("Talk soon!"))) << "the cycle ran to its end without waiting";

    s.model.start();
    EXPECT_EQ(s.model.typed(), QStringLiteral("H")) << "started again: a fresh cycle";
}

TEST(TypingDemoModel, RandomPartStaysWithinItsRange)
{
    VirtualScheduler clock;
    int draws = 0;
    TypingDemoModel model(clock, [&] { return ++draws % 2 ? 500 : -7; }, {});
    model.start();
    EXPECT_EQ(draws, 37) << "one draw for each character of the message";
    clock.advance(44);
    EXPECT_EQ(model.typed(), QStringLiteral("H"));
    clock.advance(1 + 50 + 44);
    EXPECT_EQ(model.typed(), QStringLiteral("Hi")) << "95 ms: 45 + at most 50";
    clock.advance(1);
    EXPECT_EQ(model.typed(), QStringLiteral("Hi ")) << "140 ms: then 45 + at least 0";

    const auto uniform = TypingDemoModel::uniform();
    for (int i = 0; i < 200; ++i) {
        const int r = uniform();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 50);
    }
}

struct TypingDemoView : ::testing::Test {
    UiScope ui;
    VirtualScheduler clock;
    std::unique_ptr<TypingDemo> demo = std::make_unique<TypingDemo>(clock, [] { return 5; });
};

TEST_F(TypingDemoView, RunsWhileShownAndLeavesNothingBehind)
{
    EXPECT_FALSE(demo->model().isRunning()) << "nothing before it is shown";
    grab(*demo, {440, 220});
    EXPECT_TRUE(demo->model().isRunning());
    clock.advance(500);
    demo->hide();
    EXPECT_FALSE(demo->model().isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);

    demo->show();
    clock.advance(500);
    EXPECT_GT(clock.pendingCount(), 0);
    demo.reset();
    EXPECT_EQ(clock.pendingCount(), 0) << "a destroyed demo leaves no pending step";
    clock.advance(20000);
}

TEST_F(TypingDemoView, DrawsTheCaretTheFadedSuggestionAndThePressedKey)
{
    grab(*demo, {440, 220});
    clock.advance(firstPressAt + 10);
    QImage img = grab(*demo, {440, 220});
    const QRectF message = demo->messageRect();
    EXPECT_GE(message.height(), 70);
    EXPECT_NEAR(demo->ghostAlpha(), 0.7, 1e-9);

    // The message's first line: typed ink, then the accent caret, then lighter ghost ink.
    const QColor background = Theme::textBackground();
    const int y0 = int(message.top()), y1 = int(message.top() + 18);
    QList<int> accent, ghostInk;
    for (int x = int(message.left()); x < int(message.right()); ++x) {
        for (int y = y0; y < y1; ++y) {
            const QColor c = pixel(img, x, y);
            if (near(c, Theme::accent(), 40) && c != background) {
                accent.append(x);
                break;
            }
        }
    }
    ASSERT_FALSE(accent.isEmpty()) << "the caret";
    const QRect after = inkBounds(img, background, 8, QRect(accent.last() + 3, y0, int(message.right()) - accent.last() - 3, 20));
    EXPECT_FALSE(after.isEmpty()) << "the suggestion right of the caret";

    EXPECT_TRUE(demo->key().isPressed());
    const QPoint keyCentre = demo->key().geometry().center() + QPoint(-14, 0);
    EXPECT_TRUE(near(pixel(img, keyCentre), Theme::indigo(), 12)) << "the pressed cap fills with indigo";
}

} // namespace
