#include "Core/Settings/Shortcut.h"
#include "Platform/KeyboardLayout.h"

#include <gtest/gtest.h>

using namespace moxly;

namespace {
// Installs a U.S. table as the current layout for one test.
struct UsLayout {
    explicit UsLayout(bool iso = false) { KeyboardLayout::setCurrent(FixedKeyboardLayout::us(iso)); }
    ~UsLayout() { KeyboardLayout::setCurrent(nullptr); }
};
constexpr uint64_t C = EventFlags::Control, O = EventFlags::Option, S = EventFlags::Shift, K = EventFlags::Command;
} // namespace

TEST(Shortcut, MatchesExactlyTheSameModifiers)
{
    const Shortcut toggle(8, {Shortcut::control, Shortcut::option});
    struct Case { uint16_t key; uint64_t flags; bool match; };
    const Case cases[] = {
        {8, C | O, true},
        {8, C | O | EventFlags::AlphaShift, true},
        {8, C | O | EventFlags::Function | EventFlags::NumericPad | 0x100, true},
        {8, C | O | S, false},
        {8, C, false},
        {8, 0, false},
        {9, C | O, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toggle.matches(c.key, c.flags), c.match) << c.key << " " << std::hex << c.flags;
    EXPECT_TRUE(Shortcut(48).matches(48, EventFlags::AlphaShift));
    EXPECT_FALSE(Shortcut(48).matches(48, S));
}

TEST(Shortcut, ModifierSetOperations)
{
    Shortcut::Mods m{Shortcut::command, Shortcut::shift};
    EXPECT_EQ(m.rawValue, 9);
    EXPECT_TRUE(m.contains(Shortcut::shift));
    m.remove(Shortcut::shift);
    m.insert(Shortcut::option);
    EXPECT_EQ(m, (Shortcut::Mods{Shortcut::command, Shortcut::option}));
    EXPECT_TRUE(Shortcut::Mods{Shortcut::option}.isSubset(m));
    EXPECT_TRUE(m.isDisjoint(Shortcut::Mods{Shortcut::control}));
    EXPECT_EQ(m.symmetricDifference(Shortcut::Mods{Shortcut::option}).rawValue, 1);
    EXPECT_EQ(Shortcut::Mods::fromFlags(C | O | S | K).rawValue, 15);
    EXPECT_TRUE(Shortcut::Mods::fromFlags(EventFlags::AlphaShift).isEmpty());
}

TEST(Shortcut, DisplayStrings)
{
    UsLayout us;
    struct Case { Shortcut s; const char* shown; };
    const Case cases[] = {
        {Shortcut(8, {Shortcut::control, Shortcut::option}), "Ctrl+Alt+C"},
        {Shortcut(48), "Tab"},
        {Shortcut(48, {Shortcut::option}), "Alt+Tab"},
        {Shortcut(40, {Shortcut::command, Shortcut::shift}), "Shift+Super+K"},
        {Shortcut(49, {Shortcut::command}), "Super+Space"},
        {Shortcut(15, Shortcut::Mods(15)), "Ctrl+Alt+Shift+Super+R"},
        {Shortcut(50), "`"},
        {Shortcut(111), "F12"},
        {Shortcut(53), "Esc"},
        {Shortcut(36), "Enter"},
        {Shortcut(116, {Shortcut::control}), "Ctrl+Page Up"},
        {Shortcut(200), "#200"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s.displayString(), QString::fromUtf8(c.shown)) << c.shown;
}

TEST(Shortcut, JsonForm)
{
    EXPECT_EQ(Shortcut(8, {Shortcut::control, Shortcut::option}).toJson(), QByteArray(R"({"keyCode":8,"modifiers":6})"));
    struct Case { const char* json; std::optional<Shortcut> parsed; };
    const Case cases[] = {
        {R"({"keyCode": 48, "modifiers": 2})", Shortcut(48, {Shortcut::option})},
        {R"({"modifiers": 2, "keyCode": 48, "extra": true})", Shortcut(48, {Shortcut::option})},
        {R"({"keyCode": 65535, "modifiers": 255})", Shortcut(65535, Shortcut::Mods(255))},
        {R"({"keyCode": 48})", std::nullopt},
        {R"({"modifiers": 2})", std::nullopt},
        {R"({"keyCode": 65536, "modifiers": 0})", std::nullopt},
        {R"({"keyCode": 48, "modifiers": 256})", std::nullopt},
        {R"({"keyCode": -1, "modifiers": 0})", std::nullopt},
        {R"({"keyCode": 4.5, "modifiers": 0})", std::nullopt},
        {R"({"keyCode": "48", "modifiers": 0})", std::nullopt},
        {R"([48, 2])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shortcut::fromJson(c.json), c.parsed) << c.json;
}
