// Broken or unsupported tokenizer files are outside input: each gives a clear error, never a crash.
#include "TokenizerFixtures.h"

#include "Runtime/Tokenizer/BpeTokenizer.h"

#include "TestSupport/TempDir.h"

#include <gmock/gmock.h>

#include <functional>

#include <sys/resource.h>

using moxly::rt::BpeTokenizer;
using moxly::rt::TokenizerError;
using nlohmann::json;

namespace {

json valid()
{
    json file = moxly::test::craftedTokenizer({"ab"}, {{"a", "b"}}, R"(\s+|\S+)");
    file["added_tokens"] = {{{"id", 400}, {"content", "<s>"}, {"special", true}}};
    return file;
}

std::string errorOf(const std::string& tokenizer, const std::string& config = "")
{
    try {
        BpeTokenizer::fromJson(tokenizer, config);
    } catch (const TokenizerError& e) {
        return e.what();
    }
    return "(no error)";
}

std::string errorOf(const std::function<void(json&)>& change)
{
    json file = valid();
    change(file);
    return errorOf(file.dump());
}

} // namespace

TEST(MalformedTokenizer, ValidFixtureLoads)
{
    EXPECT_EQ(errorOf(valid().dump()), "(no error)");
}

TEST(MalformedTokenizer, BrokenFilesGiveClearErrors)
{
    using testing::HasSubstr;
    const std::string deep(200000, '[');
    const std::string text = valid().dump();
    struct Case { std::string tokenizer, config, message; };
    const std::vector<Case> files{
        {"", "", "not valid JSON"},
        {"not json", "", "not valid JSON"},
        {text.substr(0, text.size() / 2), "", "not valid JSON"},
        {deep, "", "not valid JSON"},
        {"[1, 2]", "", "JSON object"},
        {text, "{\"bos_token\": ", "tokenizer_config.json is not valid JSON"},
        {text, "{\"bos_token\": 5}", "neither a token text nor null"},
        {text, "{\"add_bos_token\": true}", "names none"},
        {text, "{\"bos_token\": \"<nope>\", \"add_bos_token\": true}", "unknown beginning token"},
        {text, "{\"add_bos_token\": \"yes\"}", "tokenizer_config.json: \"add_bos_token\" is not true or false"},
    };
    for (const auto& c : files)
        EXPECT_THAT(errorOf(c.tokenizer, c.config), HasSubstr(c.message)) << c.tokenizer.substr(0, 40) << " / " << c.config;

    struct Change { std::function<void(json&)> change; std::string message; };
    const std::vector<Change> changes{
        {[](json& f) { f.erase("model"); }, "no model"},
        {[](json& f) { f["model"]["type"] = "WordPiece"; }, "only BPE"},
        {[](json& f) { f["model"]["vocab"] = json::array(); }, "no vocabulary"},
        {[](json& f) { f["model"]["vocab"]["x"] = "7"; }, "not an integer"},
        {[](json& f) { f["model"]["vocab"]["x"] = -3; }, "out of range"},
        {[](json& f) { f["model"]["vocab"]["x"] = 2147483648LL; }, "out of range"},
        {[](json& f) { f["model"]["vocab"]["x"] = 16777216; }, "the id 16777216 of the token \"x\" is out of range"},
        {[](json& f) { f["model"]["vocab"]["x"] = {{"id", 7}}; }, "the id of the token \"x\" is not an integer"},
        {[](json& f) { f["model"]["vocab"]["x"] = json::array({7}); }, "not an integer"},
        {[](json& f) { f["model"]["vocab"]["x"] = 7.5; }, "not an integer"},
        {[](json& f) { f["model"]["vocab"].erase("a"); }, "no token for the byte 97"},
        {[](json& f) { f["model"]["merges"] = json::array({json::array({"a", "zz"})}); }, "not in the vocabulary"},
        {[](json& f) { f["model"]["merges"] = {"a b c"}; }, "not two tokens"},
        {[](json& f) { f["model"]["merges"] = {"ab"}; }, "not two tokens"},
        {[](json& f) { f["model"]["merges"] = json::array({json::array({"a"})}); }, "not two tokens"},
        {[](json& f) { f["model"]["merges"] = json::array({"a b", json::array({"a", json::array({"b"})})}); }, "merge 2 is not two tokens"},
        {[](json& f) { f["model"]["merges"] = json::array({json::array({"a", "b", "c"})}); }, "not two tokens"},
        {[](json& f) { f["model"]["merges"] = json::array({"a b", 5}); }, "merge 2 is not two tokens"},
        {[](json& f) { f["model"]["merges"] = json::array({{{"a", "b"}}}); }, "not two tokens"},
        {[](json& f) { f["model"]["merges"] = "a b"; }, "not a list"},
        {[](json& f) { f["model"]["byte_fallback"] = true; }, "byte fallback"},
        {[](json& f) { f["model"]["dropout"] = 0.1; }, "dropout"},
        {[](json& f) { f["model"]["continuing_subword_prefix"] = "##"; }, "not supported"},
        {[](json& f) { f["normalizer"] = {{"type", "Lowercase"}}; }, "normalizer \"Lowercase\""},
        {[](json& f) { f["normalizer"] = {{"kind", "NFC"}}; }, "has no type"},
        {[](json& f) { f["pre_tokenizer"] = nullptr; }, "no pre-tokenizer"},
        {[](json& f) { f["pre_tokenizer"]["pretokenizers"][0]["pattern"] = {{"Regex", "(unclosed"}}; }, "does not compile"},
        {[](json& f) { f["pre_tokenizer"]["pretokenizers"][0]["pattern"] = {{"String", " "}}; }, "regular expression"},
        {[](json& f) { f["pre_tokenizer"]["pretokenizers"][0]["behavior"] = "Removed"; }, "isolating"},
        {[](json& f) { f["pre_tokenizer"]["pretokenizers"][1]["use_regex"] = true; }, "built-in split"},
        {[](json& f) { f["pre_tokenizer"]["pretokenizers"].erase(1); }, "not byte-level"},
        {[](json& f) { f["pre_tokenizer"]["pretokenizers"][0]["type"] = "Metaspace"; }, "\"Metaspace\" is not supported"},
        {[](json& f) { f["decoder"] = nullptr; }, "decoder is not byte-level"},
        {[](json& f) { f["post_processor"] = {{"type", "BertProcessing"}}; }, "\"BertProcessing\" is not supported"},
        {[](json& f) {
             f["post_processor"] = {{"type", "TemplateProcessing"},
                                    {"single", {{{"SpecialToken", {{"id", "<bos>"}}}}, {{"Sequence", {{"id", "A"}}}}}}};
         },
         "unknown special token \"<bos>\""},
        {[](json& f) {
             f["post_processor"] = {{"type", "TemplateProcessing"},
                                    {"single", {{{"SpecialToken", {{"id", "<s>"}}}}}},
                                    {"special_tokens", {{"<s>", {{"ids", {400}}}}}}};
         },
         "does not hold the text"},
        {[](json& f) {
             f["post_processor"] = {{"type", "TemplateProcessing"},
                                    {"single", {{{"SpecialToken", {{"id", "<s>"}}}}, {{"Sequence", {{"id", "A"}}}}}},
                                    {"special_tokens", {{"<s>", {{"ids", {9999}}}}}}};
         },
         "unknown id 9999"},
        {[](json& f) { f["added_tokens"] = "x"; }, "not a list"},
        {[](json& f) { f["added_tokens"] = {{{"id", 5}, {"content", 7}}}; }, "no text or id"},
        {[](json& f) { f["added_tokens"] = {{{"id", 20000000}, {"content", "<big>"}}}; }, "out of range"},
        {[](json& f) { f["added_tokens"] = {{{"id", 401}, {"content", "<t>"}, {"lstrip", true}}}; }, "not supported"},
        {[](json& f) { f["added_tokens"] = {{{"id", 401}, {"content", "<t>"}, {"special", "yes"}}}; }, "not true or false"},
    };
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_THAT(errorOf(changes[i].change), HasSubstr(changes[i].message)) << "change " << i;
}

TEST(MalformedTokenizer, MemoryFollowsTheIdsPresentNotTheLargestId)
{
    // Peak resident size in KiB; a table sized by the largest id would add over 1 GB here.
    const auto peakKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long before = peakKiB();
    EXPECT_THAT(errorOf(R"({"model":{"vocab":{"a":16777215}},"pre_tokenizer":{"type":"ByteLevel","use_regex":false},"decoder":{"type":"ByteLevel"}})"),
                testing::HasSubstr("no token for the byte"));

    json file = valid();
    file["added_tokens"].push_back({{"id", 16777215}, {"content", "<far>"}, {"special", true}});
    const auto tokenizer = BpeTokenizer::fromJson(file.dump(), "");
    EXPECT_EQ(tokenizer->idCount(), 16777216);
    EXPECT_EQ(tokenizer->idToToken(16777215), "<far>");
    EXPECT_EQ(tokenizer->idToToken(16777214), std::nullopt);
    EXPECT_EQ(tokenizer->idToToken(400), "<s>");
    EXPECT_EQ(tokenizer->tokenToId("<far>"), 16777215);
    EXPECT_TRUE(tokenizer->isSpecial(16777215));
    EXPECT_EQ(tokenizer->decode({*tokenizer->tokenToId("a"), 16777215, 16777214, -1}, false), "a<far>");
    EXPECT_LT(peakKiB() - before, 256 * 1024) << "KiB more at the peak";
}

TEST(MalformedTokenizer, MissingOrUnreadableFolder)
{
    moxly::test::TempDir dir;
    EXPECT_THROW(BpeTokenizer::load(dir.str() + "/absent"), TokenizerError);
    EXPECT_THROW(BpeTokenizer::load(dir.str()), TokenizerError);
    // tokenizer_config.json is optional.
    moxly::test::writeTokenizerFolder(dir.str(), valid().dump(), "");
    const auto t = BpeTokenizer::load(dir.str());
    EXPECT_EQ(t->eosToken(), std::nullopt);
    EXPECT_EQ(t->decode(t->encode("ab ab", false), false), "ab ab");
    try {
        BpeTokenizer::load(dir.str() + "/absent");
    } catch (const TokenizerError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("no tokenizer.json"));
    }
}
