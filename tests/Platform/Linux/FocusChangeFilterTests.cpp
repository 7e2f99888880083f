// The focus events toolkits report while another client holds the keyboard, as recorded from GTK
// and Firefox, against real changes of the focus.
#include "Platform/Linux/FocusChangeFilter.h"
#include <gtest/gtest.h>

using namespace moxly;
using Verdict = FocusChangeFilter::Verdict;

namespace {

const QString kEditor = QStringLiteral(":1.5|/editor");
const QString kPanel = QStringLiteral(":1.5|/panel");
const QString kField = QStringLiteral(":1.5|/field");
const QString kWindow = QStringLiteral(":1.5|/window");
const QString kApp = QStringLiteral(":1.5");
const QString kOtherEditor = QStringLiteral(":1.9|/editor");
const QString kOtherWindow = QStringLiteral(":1.9|/window");
const QString kOtherApp = QStringLiteral(":1.9");

// The editor of an active window has the focus.
FocusChangeFilter focusedEditor()
{
    FocusChangeFilter filter;
    EXPECT_EQ(filter.windowActivated(kWindow, 0), Verdict::announce);
    EXPECT_EQ(filter.focusGained(kEditor, kApp, 0), Verdict::announce);
    return filter;
}

} // namespace

TEST(FocusChangeFilter, AGrabsFlickerIsNoChange)
{
    {
        SCOPED_TRACE("GTK: the field itself loses and regains the focus");
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        filter.focusLost(kEditor, 1000);
        EXPECT_EQ(filter.windowActivated(kWindow, 1040), Verdict::ignore);
        EXPECT_EQ(filter.focusGained(kEditor, kApp, 1045), Verdict::ignore);
        EXPECT_FALSE(filter.deadline());
        EXPECT_EQ(filter.lostAt(), -1);
    }
    {
        SCOPED_TRACE("Firefox: the focus comes back through a panel of its own");
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        filter.focusLost(kPanel, 1000);
        EXPECT_EQ(filter.windowActivated(kWindow, 1006), Verdict::ignore);
        EXPECT_EQ(filter.focusGained(kPanel, kApp, 1026), Verdict::hold);
        EXPECT_EQ(filter.focusGained(kPanel, kApp, 1041), Verdict::hold);
        EXPECT_EQ(filter.focusGained(kEditor, kApp, 1065), Verdict::ignore);
        EXPECT_FALSE(filter.deadline());
        EXPECT_FALSE(filter.expire(5000));
        EXPECT_EQ(filter.focused(), kEditor);
    }
    {
        SCOPED_TRACE("the window was in front before the filter heard of anything");
        FocusChangeFilter filter;
        EXPECT_EQ(filter.focusGained(kEditor, kApp, 0), Verdict::announce);
        filter.windowDeactivated(kWindow, 1000);
        filter.focusLost(kPanel, 1000);
        EXPECT_EQ(filter.windowActivated(kWindow, 1001), Verdict::ignore);
        EXPECT_EQ(filter.focusGained(kPanel, kApp, 1002), Verdict::hold);
        EXPECT_EQ(filter.focusGained(kEditor, kApp, 1010), Verdict::ignore);
    }
    {
        SCOPED_TRACE("a press held for a while: the window comes back late, but within the time");
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        EXPECT_EQ(filter.windowActivated(kWindow, 1000 + FocusChangeFilter::returnMs), Verdict::ignore);
        EXPECT_EQ(filter.focusGained(kEditor, kApp, 1000 + FocusChangeFilter::returnMs + 5), Verdict::ignore);
    }
}

TEST(FocusChangeFilter, RealChangesAreAnnounced)
{
    {
        SCOPED_TRACE("Tab moves the focus within the window: at once");
        FocusChangeFilter filter = focusedEditor();
        EXPECT_EQ(filter.focusGained(kField, kApp, 500), Verdict::announce);
        EXPECT_EQ(filter.focused(), kField);
    }
    {
        SCOPED_TRACE("another application's window comes in front: at once");
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        EXPECT_EQ(filter.windowActivated(kOtherWindow, 1010), Verdict::announce);
        EXPECT_EQ(filter.focusGained(kOtherEditor, kOtherApp, 1020), Verdict::announce);
        EXPECT_FALSE(filter.deadline());
    }
    {
        SCOPED_TRACE("another application's field has the focus before its window is reported active");
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        EXPECT_EQ(filter.focusGained(kOtherEditor, kOtherApp, 1010), Verdict::announce);
    }
    {
        SCOPED_TRACE("back to the same field long after it lost the focus");
        FocusChangeFilter filter = focusedEditor();
        filter.focusLost(kEditor, 1000);
        EXPECT_EQ(filter.focusGained(kEditor, kApp, 1001 + FocusChangeFilter::returnMs), Verdict::announce);
    }
}

TEST(FocusChangeFilter, FocusHeldDuringAFlickerIsAnnouncedWhenItDoesNotComeBack)
{
    {
        SCOPED_TRACE("the window came back, the focus stayed elsewhere");
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        EXPECT_EQ(filter.windowActivated(kWindow, 1010), Verdict::ignore);
        EXPECT_EQ(filter.focusGained(kField, kApp, 1020), Verdict::hold);
        ASSERT_TRUE(filter.deadline());
        EXPECT_EQ(*filter.deadline(), 1010 + FocusChangeFilter::settleMs);
        EXPECT_FALSE(filter.expire(*filter.deadline() - 1));
        EXPECT_EQ(filter.expire(*filter.deadline()), kField);
        EXPECT_EQ(filter.focused(), kField);
        EXPECT_FALSE(filter.deadline());
    }
    {
        SCOPED_TRACE("the window never came back");
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        EXPECT_EQ(filter.focusGained(kField, kApp, 1020), Verdict::hold);
        EXPECT_EQ(filter.expire(1000 + FocusChangeFilter::returnMs), kField);
    }
    {
        SCOPED_TRACE("nothing held: the window was left, and its coming back is a change");
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        EXPECT_FALSE(filter.expire(1000 + FocusChangeFilter::returnMs));
        EXPECT_FALSE(filter.deadline());
        EXPECT_EQ(filter.windowActivated(kWindow, 3000), Verdict::announce);
    }
}

TEST(FocusChangeFilter, FocusHeldDuringAFlickerSurvivesAnotherWindowComingInFront)
{
    const QString dialog = QStringLiteral(":1.5|/dialog");
    const QString dialogField = QStringLiteral(":1.5|/dialog/field");
    struct Case {
        const char* what;
        bool windowCameBack; // the window left was activated again before
        QString held;        // the element that gained the focus meanwhile
        QString activated;   // the window that then comes in front
    };
    for (const Case& c : std::vector<Case>{
             {"a dialog opens: its field has the focus before the dialog is reported active", false, dialogField, dialog},
             {"the window came back, then another of the application's windows came in front", true, kField, dialog},
             {"the window came back, then a window of another application came in front", true, kField, kOtherWindow},
         }) {
        SCOPED_TRACE(c.what);
        FocusChangeFilter filter = focusedEditor();
        filter.windowDeactivated(kWindow, 1000);
        if (c.windowCameBack) {
            EXPECT_EQ(filter.windowActivated(kWindow, 1010), Verdict::ignore);
        }
        EXPECT_EQ(filter.focusGained(c.held, kApp, 1020), Verdict::hold);
        EXPECT_EQ(filter.windowActivated(c.activated, 1030), Verdict::announce);
        // Due at once, and announced: the focus is not left on the element of the window left.
        ASSERT_TRUE(filter.deadline());
        EXPECT_EQ(*filter.deadline(), 1030);
        EXPECT_EQ(filter.expire(1030), c.held);
        EXPECT_EQ(filter.focused(), c.held);
        EXPECT_FALSE(filter.deadline());
        // The window now in front flickers like any other.
        filter.windowDeactivated(c.activated, 2000);
        EXPECT_EQ(filter.windowActivated(c.activated, 2010), Verdict::ignore);
        EXPECT_EQ(filter.focusGained(c.held, kApp, 2015), Verdict::ignore);
    }
}
