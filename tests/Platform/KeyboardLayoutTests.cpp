#include "Platform/KeyboardLayout.h"

#include <gtest/gtest.h>

using namespace moxly;

TEST(KeyboardLayout, KeyLeftOfOneAndExtraIsoKeySwapCodes)
{
    EXPECT_EQ(KeyboardLayout::keyCodeForEvdev(41, false), 50);
    EXPECT_EQ(KeyboardLayout::keyCodeForEvdev(41, true), 10);
    EXPECT_EQ(KeyboardLayout::keyCodeForEvdev(86, true), 50);
    for (bool iso : {false, true})
        for (uint16_t code : {0, 8, 10, 36, 48, 49, 50, 53, 111, 126})
            EXPECT_EQ(KeyboardLayout::keyCodeForEvdev(*KeyboardLayout::evdevForKeyCode(code, iso), iso), code);
    EXPECT_FALSE(KeyboardLayout::evdevForKeyCode(300, false).has_value());
}

TEST(KeyboardLayout, FixedUsTable)
{
    auto ansi = FixedKeyboardLayout::us(false);
    auto iso = FixedKeyboardLayout::us(true);
    EXPECT_FALSE(ansi->isISO());
    EXPECT_TRUE(iso->isISO());
    EXPECT_EQ(ansi->character(8), QStringLiteral("c"));
    EXPECT_EQ(ansi->character(40), QStringLiteral("k"));
    EXPECT_EQ(ansi->character(50), QStringLiteral("`"));
    EXPECT_EQ(iso->character(10), QStringLiteral("`"));
    EXPECT_EQ(ansi->character(29), QStringLiteral("0"));
    EXPECT_FALSE(ansi->character(48).has_value());
    EXPECT_FALSE(ansi->character(9999).has_value());
}

TEST(KeyboardLayout, XkbLayoutsNameKeysAndSkipDeadKeys)
{
    auto us = XkbKeyboardLayout::create(QStringLiteral("us"), QString(), QStringLiteral("pc104"));
    if (!us)
        GTEST_SKIP() << "no XKB data on this machine";
    EXPECT_FALSE(us->isISO());
    EXPECT_EQ(us->character(8), QStringLiteral("c"));
    EXPECT_EQ(us->character(50), QStringLiteral("`"));
    EXPECT_FALSE(us->character(36).has_value()); // Return
    auto de = XkbKeyboardLayout::create(QStringLiteral("de"), QString(), QStringLiteral("pc105"));
    ASSERT_TRUE(de);
    EXPECT_TRUE(de->isISO());
    EXPECT_EQ(de->character(16), QStringLiteral("z")); // Y position on a German keyboard
    EXPECT_FALSE(de->character(10).has_value());        // ^ is a dead key
}
