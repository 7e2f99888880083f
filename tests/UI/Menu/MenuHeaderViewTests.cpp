#include "UI/Menu/MenuHeaderView.h"
#include "UI/Design/Theme.h"
#include "UI/Support/UiProbe.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace moxly {
namespace {

TEST(MenuHeaderView, MinutesStringByRange)
{
    const struct {
        double minutes;
        const char* text;
    } cases[] = {
        {0, "0s"},          {0.45, "27s"},      {0.7, "42s"},        {199 / 200.0, "59s"},
        {0.999, "59s"},     {1, "1 min"},       {14.95, "15 min"},   {2.5, "3 min"},      {59.5, "60 min"},
        {59.49, "59 min"},  {60, "1.0 h"},      {120, "2.0 h"},      {24000 / 200.0, "2.0 h"}, {600, "10.0 h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuHeaderView::minutesString(c.minutes), QString::fromUtf8(c.text)) << c.minutes;
}

TEST(MenuHeaderView, SummaryAndDot)
{
    EXPECT_EQ(MenuHeaderView::summary(0, 0), "No words completed yet today");
    EXPECT_EQ(MenuHeaderView::summary(0, 12), "No words completed yet today");
    EXPECT_EQ(MenuHeaderView::summary(1234, 2990 / 200.0), "1234 words completed today · 15 min saved");
    EXPECT_EQ(MenuHeaderView::summary(1, 5 / 200.0), "1 word completed today · 1s saved");
    EXPECT_EQ(MenuHeaderView::dotColor("Active"), Theme::good());
    EXPECT_EQ(MenuHeaderView::dotColor("Active in Text Editor"), Theme::good());
    for (const char* other : {"Paused", "Off everywhere", "Needs Accessibility access", "", "active"})
        EXPECT_EQ(MenuHeaderView::dotColor(QString::fromUtf8(other)), Theme::warn()) << other;
}

// The drawn header: the dot's colour at its place, "Moxly" and the state on the first line, the
// summary below, in both appearances.
TEST(MenuHeaderView, GrabShowsDotAndBothLines)
{
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        test::UiScope ui(scheme);
        for (const auto& [status, dot] : {std::pair{QStringLiteral("Active in Text Editor"), Theme::good()},
                                          std::pair{QStringLiteral("Off everywhere"), Theme::warn()}}) {
            std::unique_ptr<QWidget> header(MenuHeaderView::make(status, 42, 3));
            const QSize size = header->sizeHint();
            EXPECT_EQ(size.width(), MenuHeaderView::width);
            const QColor background = Theme::windowBackground();
            const QImage img = test::grabOnHost(*header, size, 0, background);
            const int rowBottom = 6 + 18; // the first line's band, generously
            // The dot: 7 px from x 14, centred in the first line.
            const QRect dotArea(14, 0, 7, rowBottom);
            const QRect dotInk = test::inkBounds(img, background, 8, dotArea);
            ASSERT_FALSE(dotInk.isEmpty());
            EXPECT_TRUE(test::near(test::pixel(img, dotInk.center()), dot, 3)) << status.toStdString();
            // Text beside the dot on the first line, as wide as "Moxly" and the state together.
            const QRect first = test::inkBounds(img, background, 40, QRect(24, 0, size.width() - 24, rowBottom));
            EXPECT_GT(first.width(), 120) << status.toStdString();
            // The summary below, starting at the same left edge as the dot.
            const QRect second = test::inkBounds(img, background, 40, QRect(0, first.bottom() + 2, size.width(), size.height()));
            ASSERT_FALSE(second.isEmpty());
            EXPECT_NEAR(second.left(), 14, 2);
            EXPECT_GT(second.width(), 120);
        }
    }
}

TEST(MenuHeaderView, LongStateStaysOnOneLineWithinTheWidth)
{
    test::UiScope ui;
    std::unique_ptr<QWidget> shortOne(MenuHeaderView::make("Paused", 0, 0));
    std::unique_ptr<QWidget> longOne(
        MenuHeaderView::make("Off in An Application With A Remarkably Long Name That Goes On And On", 0, 0));
    EXPECT_EQ(longOne->sizeHint(), shortOne->sizeHint());
    const QImage img = test::grabOnHost(*longOne, longOne->sizeHint(), 0, Theme::windowBackground());
    const QRect ink = test::inkBounds(img, Theme::windowBackground(), 40);
    EXPECT_LE(ink.right(), MenuHeaderView::width - 14);
}

} // namespace
} // namespace moxly
