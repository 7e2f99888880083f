#include "Support/CountText.h"

#include "TestSupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(CountText, ArticleFollowsHowTheNumberIsRead)
{
    const struct {
        const char* text;
        const char* article;
    } cases[] = {
        {"880 MB", "an"}, {"8 GB", "an"},      {"8.2 GB", "an"},  {"80 KB", "an"},     {"800 bytes", "an"},
        {"11 GB", "an"},  {"18 MB", "an"},     {"11,000", "an"},  {"18,500,000", "an"}, {"11.5 GB", "an"},
        {"292 MB", "a"},  {"1.2 GB", "a"},     {"2.8 GB", "a"},   {"110 MB", "a"},     {"1,100", "a"},
        {"1 GB", "a"},    {"118 MB", "a"},     {"181 KB", "a"},   {"12 GB", "a"},      {"1.8 GB", "a"},
        {"item", "an"},   {"download", "a"},   {"", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountText::article(QString::fromUtf8(c.text)), c.article) << c.text;
}

} // namespace
} // namespace moxly
