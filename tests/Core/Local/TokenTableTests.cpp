#include "Core/Local/TokenTable.h"

#include "Runtime/Tokenizer/TokenizerInterface.h"

#include <gmock/gmock.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

using moxly::TokenTable;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

std::vector<std::optional<std::string>> sampleTexts()
{
    return {
        "b",          // 0
        std::nullopt, // 1: no text
        "",           // 2: empty
        "ab",         // 3
        "a",          // 4
        "\xC3\xA9",   // 5: é, sorts after all ASCII
        "a\xEF\xBF\xBD", // 6: contains U+FFFD
        "ab",         // 7: same text as 3
        "abc",        // 8
        "Z",          // 9
        " a",         // 10
    };
}

std::vector<int32_t> bruteForce(const std::vector<std::optional<std::string>>& texts, const std::string& prefix)
{
    TokenTable table(texts);
    std::vector<int32_t> out;
    for (int i = 0; i < table.count(); ++i) {
        if (table.texts()[i].rfind(prefix, 0) == 0)
            out.push_back(table.ids()[i]);
    }
    return out;
}

} // namespace

TEST(TokenTable, LeavesOutUnusableTextsAndSortsByUnsignedBytes)
{
    const TokenTable table(sampleTexts());
    EXPECT_EQ(table.vocabSize(), 11);
    EXPECT_THAT(table.texts(), ElementsAre(" a", "Z", "a", "ab", "ab", "abc", "b", "\xC3\xA9"));
    EXPECT_THAT(table.ids(), ElementsAre(10, 9, 4, 3, 7, 8, 0, 5));
}

TEST(TokenTable, CountConstructorAsksEveryIdBelowCount)
{
    const auto texts = sampleTexts();
    std::set<int32_t> asked;
    const TokenTable table(14, [&](int32_t id) -> std::optional<std::string> {
        asked.insert(id);
        return id < static_cast<int32_t>(texts.size()) ? texts[id] : std::nullopt;
    });
    EXPECT_EQ(asked.size(), 14u);
    EXPECT_EQ(table.vocabSize(), 14);
    EXPECT_EQ(table.count(), 8);
}

TEST(TokenTable, PrefixQueries)
{
    const auto texts = sampleTexts();
    const TokenTable table(texts);
    EXPECT_THAT(table.ids(std::string_view("")), ElementsAre(10, 9, 4, 3, 7, 8, 0, 5));
    EXPECT_THAT(table.ids(QStringLiteral("ab")), ElementsAre(3, 7, 8));
    EXPECT_THAT(table.ids(QStringLiteral("é")), ElementsAre(5));
    EXPECT_THAT(table.ids(QStringLiteral("abd")), IsEmpty());
    EXPECT_THAT(table.ids(QStringLiteral("zz")), IsEmpty());
    EXPECT_TRUE(table.hasToken(QStringLiteral("")));
    EXPECT_TRUE(table.hasToken(QStringLiteral("abc")));
    EXPECT_FALSE(table.hasToken(QStringLiteral("abcd")));
    EXPECT_FALSE(table.hasToken(QStringLiteral("\xFF")));

    // Every prefix of every text, and some that match nothing, agree with a plain scan.
    std::set<std::string> prefixes{"", "c", "\xC3", "\xFF", "a\xEF", "B"};
    for (const auto& t : texts) {
        for (size_t n = 0; t && n <= t->size(); ++n)
            prefixes.insert(t->substr(0, n));
    }
    for (const auto& p : prefixes) {
        EXPECT_EQ(table.ids(std::string_view(p)), bruteForce(texts, p)) << p;
        EXPECT_EQ(table.hasToken(std::string_view(p)), !table.ids(std::string_view(p)).empty()) << p;
    }
}

TEST(TokenTable, EmptyTable)
{
    const TokenTable empty;
    EXPECT_EQ(empty.vocabSize(), 0);
    EXPECT_FALSE(empty.hasToken(std::string_view("")));
    EXPECT_THAT(empty.ids(std::string_view("")), IsEmpty());
    // Only unusable texts: nothing to find, but every id was examined.
    const TokenTable none(std::vector<std::optional<std::string>>{std::nullopt, ""});
    EXPECT_EQ(none.vocabSize(), 2);
    EXPECT_FALSE(none.hasToken(std::string_view("")));
}

TEST(TokenTable, GatherTextsKeepsIdOrderAcrossSlices)
{
    for (int count : {0, 1, 7, 8, 9, 17, 1000}) {
        std::atomic<int> calls{0};
        const auto texts = TokenTable::gatherTexts(count, [&](int32_t id) -> std::optional<std::string> {
            ++calls;
            return std::to_string(id);
        });
        ASSERT_EQ(static_cast<int>(texts.size()), count);
        EXPECT_EQ(calls.load(), count);
        for (int id = 0; id < count; ++id)
            EXPECT_EQ(texts[id], std::to_string(id));
    }
}

TEST(TokenTable, TextAfterBaseCutsOnlyBetweenCharacters)
{
    struct Case { std::string decoded, base; std::optional<std::string> want; };
    const std::vector<Case> cases{
        {"ahello", "a", "hello"},
        {"a", "a", ""},
        {"b", "a", std::nullopt},
        {"a\xC3\xA9", "a", "\xC3\xA9"},          // é after a: a new character
        {"a\xCC\x81", "a", std::nullopt},        // combining acute joins the base's a
        {"\r\n", "\r", std::nullopt},            // CR LF is one character
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\x8D", std::nullopt}, // skin tone modifier
    };
    for (const auto& c : cases)
        EXPECT_EQ(TokenTable::textAfterBase(c.decoded, c.base), c.want) << c.decoded;
}

namespace {

// A tokenizer of fixed token texts whose decoding joins them, skipping "special" ids.
class FakeTokenizer : public moxly::rt::TokenizerInterface {
public:
    std::map<int32_t, std::string> tokens{{0, "a"}, {1, "<s>"}, {2, "b"}, {3, "\xCC\x81"}, {4, "\xE2"}, {5, " a"}};
    std::vector<int32_t> encode(const std::string&, bool) const override { return {0}; }
    std::string decode(const std::vector<int32_t>& ids, bool skipSpecial) const override
    {
        std::string out;
        for (int32_t id : ids) {
            if (id == 1 && skipSpecial)
                continue;
            out += id == 4 ? std::string("\xEF\xBF\xBD") : tokens.at(id);
        }
        return out;
    }
    std::optional<int32_t> tokenToId(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> idToToken(int32_t id) const override
    {
        auto it = tokens.find(id);
        return it == tokens.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> bosToken() const override { return "<s>"; }
    std::optional<std::string> eosToken() const override { return std::nullopt; }
    std::optional<std::string> unknownToken() const override { return std::nullopt; }
};

} // namespace

TEST(TokenTable, BuildFromTokenizerSkipsSpecialPartialAndMissingIds)
{
    FakeTokenizer tokenizer;
    // Width 9 exceeds the vocabulary: ids 6..8 have no token text.
    const TokenTable table = TokenTable::build(tokenizer, 9, {0}, "a");
    EXPECT_EQ(table.vocabSize(), 9);
    EXPECT_THAT(table.texts(), ElementsAre(" a", "a", "b"));
    EXPECT_THAT(table.ids(), ElementsAre(5, 0, 2));
}
