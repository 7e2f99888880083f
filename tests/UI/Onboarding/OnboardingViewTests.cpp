// The onboarding frame: the bar's rules for every step, moving with Back, Skip, the primary
// button and Return, the direction of the slides, and finishing.
#include "OnboardingFixtures.h"

#include "UI/Design/Motion.h"
#include "UI/Onboarding/StepDots.h"

#include <QGraphicsEffect>
#include <QPointer>

namespace moxly {
namespace {

TEST(OnboardingBarRules, EveryStep)
{
    using Step = OnboardingView::Step;
    const struct {
        Step step;
        bool back, skip;
        const char* trusted;
        const char* untrusted;
    } cases[] = {
        {Step::welcome, false, false, "Get Started", "Get Started"},
        {Step::intelligence, true, false, "Continue", "Continue"},
        {Step::accessibility, true, false, "Continue", "Waiting…"},
        {Step::screen, true, true, "Continue", "Continue"},
        {Step::personalize, true, false, "Continue", "Continue"},
        {Step::practice, true, false, "Continue", "Continue"},
        {Step::done, false, false, "Start Typing", "Start Typing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        EXPECT_EQ(OnboardingView::showsBack(c.step), c.back);
        EXPECT_EQ(OnboardingView::showsSkip(c.step), c.skip);
        EXPECT_EQ(OnboardingView::primaryTitle(c.step, true), QString::fromUtf8(c.trusted));
        EXPECT_EQ(OnboardingView::primaryTitle(c.step, false), QString::fromUtf8(c.untrusted));
        EXPECT_TRUE(OnboardingView::canContinue(c.step, true));
        EXPECT_EQ(OnboardingView::canContinue(c.step, false), c.step != Step::accessibility);
    }
    EXPECT_EQ(OnboardingView::moved(Step::welcome, -1), std::nullopt);
    EXPECT_EQ(OnboardingView::moved(Step::done, 1), std::nullopt);
    EXPECT_EQ(OnboardingView::moved(Step::screen, 1), Step::personalize);
}

TEST_F(OnboardingTest, BarFollowsTheStepsAndReturnPressesThePrimaryButton)
{
    open();
    EXPECT_EQ(view->size(), OnboardingView::contentSize);
    EXPECT_EQ(view->step(), Step::welcome);
    EXPECT_FALSE(back()->isVisible());
    EXPECT_FALSE(skip()->isVisible());
    EXPECT_EQ(primary()->text(), "Get Started");
    EXPECT_GE(primary()->width(), OnboardingBar::primaryMinimumWidth);
    EXPECT_EQ(view->bar()->dots()->current(), 0);

    pressReturn();
    EXPECT_EQ(view->step(), Step::intelligence);
    EXPECT_TRUE(back()->isVisible());
    EXPECT_EQ(view->bar()->dots()->current(), 1);
    pressReturn();
    EXPECT_EQ(view->step(), Step::accessibility);
    EXPECT_EQ(primary()->text(), "Continue"); // trusted from the start

    primary()->click();
    EXPECT_TRUE(skip()->isVisible());
    EXPECT_TRUE(back()->isVisible());
    primary()->click();
    EXPECT_EQ(view->step(), Step::personalize);
    EXPECT_FALSE(skip()->isVisible());
    primary()->click();
    EXPECT_EQ(view->step(), Step::practice);
    pressReturn(view.get()); // Return belongs to the practice field here (even when it comes to the view)
    EXPECT_EQ(view->step(), Step::practice);
    primary()->click(); // the mouse still works
    EXPECT_EQ(view->step(), Step::done);
    EXPECT_FALSE(back()->isVisible());
    EXPECT_EQ(primary()->text(), "Start Typing");
}

TEST_F(OnboardingTest, AccessibilityStepWaitsForTheTrustPoll)
{
    fake.sim.setTrusted(false);
    walkTo(Step::accessibility);
    EXPECT_EQ(primary()->text(), "Waiting…");
    EXPECT_FALSE(primary()->isEnabled());
    EXPECT_DOUBLE_EQ(primary()->disabledOpacity(), OnboardingBar::disabledOpacity);
    pressReturn(view.get());
    primary()->click();
    EXPECT_EQ(view->step(), Step::accessibility);

    fake.sim.setTrusted(true);
    fake.base.clock.advance(OnboardingView::trustPollMs - 1);
    EXPECT_EQ(primary()->text(), "Waiting…");
    fake.base.clock.advance(1);
    EXPECT_EQ(primary()->text(), "Continue");
    EXPECT_TRUE(primary()->isEnabled());
    pressReturn();
    EXPECT_EQ(view->step(), Step::screen);
}

TEST_F(OnboardingTest, SkipAndContinueMoveAlikeAndBackSlidesTheOtherWay)
{
    walkTo(Step::screen);
    skip()->click();
    EXPECT_EQ(view->step(), Step::personalize);
    EXPECT_TRUE(view->isForward());
    back()->click();
    EXPECT_EQ(view->step(), Step::screen);
    EXPECT_FALSE(view->isForward());
    primary()->click();
    EXPECT_EQ(view->step(), Step::personalize);
    EXPECT_TRUE(view->isForward());

    // Leaving a step and coming back makes its page anew.
    QPointer<QWidget> first = view->page();
    back()->click();
    primary()->click();
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(view->page(), nullptr);
}

TEST_F(OnboardingTest, OldPageLivesUntilItsTransitionEnds)
{
    open();
    Motion::setInstant(false);
    QPointer<QWidget> welcome = view->page();
    primary()->click();
    EXPECT_TRUE(view->stage()->graphicsEffect()); // the slide runs on the stage
    settle();
    EXPECT_FALSE(welcome.isNull());
    EXPECT_TRUE(welcome->isHidden());
    // A move while the slide runs ends it where it stands and frees the page it was sliding out.
    back()->click();
    settle();
    EXPECT_TRUE(welcome.isNull());
    Motion::setInstant(true);
}

TEST_F(OnboardingTest, FinishingStoresTheFlagAndCallsOnFinishOnce)
{
    walkTo(Step::done);
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    primary()->click();
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_EQ(finishes, 1);
    primary()->click();
    pressReturn();
    EXPECT_EQ(finishes, 1);
}

TEST_F(OnboardingTest, ClosingOnAnyStepLeavesTheFlagUnset)
{
    walkTo(Step::practice);
    view.reset();
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    EXPECT_EQ(finishes, 0);
}

} // namespace
} // namespace moxly
