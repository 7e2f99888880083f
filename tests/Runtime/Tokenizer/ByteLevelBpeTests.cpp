// Small crafted byte-level tokenizers: merge order, added tokens, the Tekken flavour, UTF-8 repair.
#include "TokenizerFixtures.h"

#include "Runtime/Tokenizer/BpeTokenizer.h"
#include "Runtime/Tokenizer/ByteLevel.h"

#include <gmock/gmock.h>

using moxly::rt::BpeTokenizer;
using moxly::test::byteLevel;
using moxly::test::craftedTokenizer;
using nlohmann::json;
using testing::ElementsAre;

namespace {

const std::string kTekkenPattern =
    R"([^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+|[^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n/]*|\s*[\r\n]+|\s+(?!\S)|\s+)";
const std::string kWords = R"(\s+|\S+)";

std::shared_ptr<BpeTokenizer> make(const json& tokenizer, const json& config = json())
{
    return BpeTokenizer::fromJson(tokenizer.dump(), config.is_null() ? std::string() : config.dump());
}

// Ids of raw pieces in the crafted vocabulary: bytes first, then the extras.
std::vector<int32_t> ids(const BpeTokenizer& t, std::initializer_list<std::string> pieces)
{
    std::vector<int32_t> out;
    for (const auto& p : pieces)
        out.push_back(t.tokenToId(byteLevel(p)).value_or(-1));
    return out;
}

} // namespace

TEST(ByteLevelBpe, MergesLowestRankFirstThenLeftmost)
{
    // b+c outranks a+b, so "abc" becomes a|bc, then abc.
    auto t = make(craftedTokenizer({"bc", "ab", "abc", "aa"}, {{"b", "c"}, {"a", "b"}, {"a", "bc"}, {"a", "a"}}, kWords));
    EXPECT_EQ(t->encode("abc", false), ids(*t, {"abc"}));
    // a+b outranks b+c here; ab+c is no merge, so "abc" stays ab|c.
    t = make(craftedTokenizer({"ab", "bc"}, {{"a", "b"}, {"b", "c"}}, kWords));
    EXPECT_EQ(t->encode("abc", false), ids(*t, {"ab", "c"}));
    // Equal pairs merge from the left.
    t = make(craftedTokenizer({"aa"}, {{"a", "a"}}, kWords));
    EXPECT_EQ(t->encode("aaa", false), ids(*t, {"aa", "a"}));
    EXPECT_EQ(t->encode("aaaa aaaaa", false), ids(*t, {"aa", "aa", " ", "aa", "aa", "a"}));
    // Legacy "a b" merge lines read the same as pairs.
    json legacy = craftedTokenizer({"ab", "bc"}, {}, kWords);
    legacy["model"]["merges"] = {"a b", "b c"};
    const auto fromLines = make(legacy);
    EXPECT_EQ(fromLines->encode("abc", false), ids(*fromLines, {"ab", "c"}));
}

TEST(ByteLevelBpe, AddedTokensComeFirstLeftmostLongest)
{
    json file = craftedTokenizer({"ab"}, {{"a", "b"}}, kWords);
    file["added_tokens"] = {
        {{"id", 300}, {"content", "<x>"}, {"special", true}, {"normalized", false}},
        {{"id", 301}, {"content", "<x><y>"}, {"special", false}, {"normalized", false}},
        {{"id", 302}, {"content", "x>"}, {"special", false}, {"normalized", false}},
    };
    const auto t = make(file);
    // Inside a word, longest at the leftmost place, without the template.
    EXPECT_EQ(t->encode("ab<x><y>ab<x>x>", true),
              (std::vector<int32_t>{256, 301, 256, 300, 302}));
    EXPECT_EQ(t->decode({256, 300, 301, 302}, true), "ab<x><y>x>");
    EXPECT_EQ(t->decode({256, 300, 301, 302}, false), "ab<x><x><y>x>");
    EXPECT_EQ(t->tokenToId("<x>"), 300);
    EXPECT_EQ(t->idToToken(301), "<x><y>");
    EXPECT_TRUE(t->isSpecial(300));
    EXPECT_FALSE(t->isSpecial(301));
}

namespace {

// A Tekken-like file: specials at the front, bytes after them, whole words in the vocabulary that
// no merge builds.
json tekkenFile()
{
    json file = craftedTokenizer({byteLevel("Hello"), byteLevel(" world"), "ll", "He"}, {{"l", "l"}, {"H", "e"}},
                                 kTekkenPattern, 5);
    const std::vector<std::string> specials{"<unk>", "<s>", "</s>", "[INST]", "[/INST]"};
    for (int id = 0; id < 5; ++id) {
        file["model"]["vocab"][specials[id]] = id;
        file["added_tokens"].push_back({{"id", id}, {"content", specials[id]}, {"special", true},
                                        {"normalized", false}, {"lstrip", false}, {"rstrip", false},
                                        {"single_word", false}});
    }
    file["model"]["ignore_merges"] = true;
    file["post_processor"] = {
        {"type", "TemplateProcessing"},
        {"single", {{{"SpecialToken", {{"id", "<s>"}, {"type_id", 0}}}}, {{"Sequence", {{"id", "A"}, {"type_id", 0}}}}}},
        {"pair", json::array()},
        {"special_tokens", {{"<s>", {{"id", "<s>"}, {"ids", {1}}, {"tokens", {"<s>"}}}}}},
    };
    return file;
}

} // namespace

TEST(TekkenTokenizer, WholeWordsBeginningTokenAndItsPattern)
{
    const json config = {{"eos_token", "</s>"}, {"unk_token", "<unk>"}};
    const auto t = make(tekkenFile(), config);
    const int32_t hello = *t->tokenToId("Hello");
    const int32_t world = *t->tokenToId(byteLevel(" world"));
    // Whole pieces found in the vocabulary skip the merges.
    EXPECT_THAT(t->encode("Hello world", false), ElementsAre(hello, world));
    EXPECT_THAT(t->encode("Hello world", true), ElementsAre(1, hello, world));
    // Pieces not in the vocabulary merge as usual: "Hellos" is He|ll|o|s.
    EXPECT_EQ(t->encode("Hellos", false), ids(*t, {"He", "ll", "o", "s"}));
    EXPECT_EQ(t->bosToken(), "<s>");
    EXPECT_EQ(t->eosToken(), "</s>");
    EXPECT_EQ(t->unknownToken(), "<unk>");

    // Its pattern: case changes start a word, digits stand alone, "/" stays with punctuation.
    EXPECT_EQ(t->encode("HelloWorld", false), ids(*t, {"Hello", "W", "o", "r", "l", "d"}));
    EXPECT_EQ(t->encode("42", false), ids(*t, {"4", "2"}));
    const auto url = t->encode("a://b", false);
    EXPECT_EQ(url, ids(*t, {"a", ":", "/", "/", "b"}));
    EXPECT_EQ(t->decode(url, false), "a://b");

    // No normaliser: a decomposed accent stays decomposed.
    EXPECT_EQ(t->decode(t->encode("e\xCC\x81", false), false), "e\xCC\x81");
    // Specials in the text, and skipped on decoding.
    const auto chat = t->encode("[INST]Hello[/INST]", true);
    EXPECT_THAT(chat, ElementsAre(1, 3, hello, 4));
    EXPECT_EQ(t->decode(chat, true), "Hello");
    EXPECT_EQ(t->decode(chat, false), "<s>[INST]Hello[/INST]");

    // The same file with merges honoured splits "Hello" into its merges.
    json merged = tekkenFile();
    merged["model"]["ignore_merges"] = false;
    EXPECT_EQ(make(merged)->encode("Hello", false), ids(*t, {"He", "ll", "o"}));
}

TEST(TekkenTokenizer, BeginningTokenFromTheConfig)
{
    json file = tekkenFile();
    file["post_processor"] = {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"trim_offsets", false}, {"use_regex", false}};
    const auto plain = make(file, {{"bos_token", "<s>"}});
    EXPECT_EQ(plain->encode("Hello", true), plain->encode("Hello", false));
    const auto withBos = make(file, {{"bos_token", {{"content", "<s>"}, {"__type", "AddedToken"}}}, {"add_bos_token", true}});
    EXPECT_THAT(withBos->encode("Hello", true), ElementsAre(1, *withBos->tokenToId("Hello")));
    // Template and flag together add it once.
    const auto both = make(tekkenFile(), {{"bos_token", "<s>"}, {"add_bos_token", true}});
    EXPECT_THAT(both->encode("", true), ElementsAre(1));

    // The Llama classes build their own template: beginning token unless switched off, end token on request.
    const json llama = {{"tokenizer_class", "LlamaTokenizerFast"}, {"bos_token", "<s>"}, {"eos_token", "</s>"}};
    EXPECT_THAT(make(file, llama)->encode("", true), ElementsAre(1));
    json llamaNoBos = llama;
    llamaNoBos["add_bos_token"] = false;
    llamaNoBos["add_eos_token"] = true;
    EXPECT_THAT(make(tekkenFile(), llamaNoBos)->encode("", true), ElementsAre(2));
    EXPECT_THAT(make(tekkenFile(), llamaNoBos)->encode("", false), testing::IsEmpty());
}

TEST(Utf8Repair, ReplacesEachMaximalIllFormedPart)
{
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE2\x82", r},                     // cut three-byte character
        {"\xE2\x82" "A", r + "A"},
        {"\xF0\x80\x80", r + r + r},         // overlong lead: every byte on its own
        {"\xED\xA0\x80", r + r + r},         // surrogate
        {"\xC0\xAF", r + r},
        {"a\xFF" "b\x80", "a" + r + "b" + r},
        {"\xF0\x9F\x98", r},                 // cut emoji
        {"\xF0\x9F\x98\x80\xF0\x9F", "\xF0\x9F\x98\x80" + r},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(moxly::rt::repairUtf8(in), want) << testing::PrintToString(in);
}
