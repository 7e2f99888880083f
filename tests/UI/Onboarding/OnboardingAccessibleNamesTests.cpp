// What a screen reader hears of the onboarding: a name for every control on every page.
#include "OnboardingFixtures.h"

namespace moxly {
namespace {

TEST_F(OnboardingTest, EveryControlOnEveryPageHasAName)
{
    for (int step = 0; step < OnboardingView::stepCount; ++step) {
        SCOPED_TRACE(step);
        walkTo(Step(step));
        EXPECT_EQ(test::unnamedControls(*view).join(u'\n').toStdString(), "");
    }
}

} // namespace
} // namespace moxly
