#include "Support/ByteCountText.h"

#include "Support/Arithmetic.h"

#include "TestSupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(ByteCountText, fileStyle)
{
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {532, "532 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {12'345, "12 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},         // rounds up into the next unit
        {1'000'000, "1 MB"},
        {1'250'000, "1.3 MB"},
        {1'500'000, "1.5 MB"},
        {292'000'000, "292 MB"},
        {880'000'000, "880 MB"},
        {999'960'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {2'800'000'000, "2.8 GB"},
        {12'000'000'000, "12 GB"},
        {512'110'000'000'000, "512.11 TB"},
        {-1'500'000, "-1.5 MB"},
        {INT64_MAX, "9.22 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteCountText::file(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// Download progress as a whole percentage, counted in integers: the same sums in doubles cut
// 29/100, 29/50, 57/100 and 58/100 one short.
TEST(ByteCountText, wholePercentOfADownload)
{
    const struct {
        int64_t part, whole, percent;
    } cases[] = {
        {29, 100, 29}, {29, 50, 58}, {57, 100, 57}, {58, 100, 58}, {1, 2, 50}, {999, 1000, 99}, {0, 0, 0},
        {3, 0, 300},    // a total of 0 counts as 1
        {250, 100, 250}, // not capped
        {INT64_MAX, 1, INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wholePercent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
}

} // namespace
} // namespace moxly
