#include "Core/Local/TokenTable.h"
#include "Core/Local/TransformersTokenizerBridge.h"
#include "Core/Local/TransformersTokenizerLoader.h"
#include "Runtime/Tokenizer/ByteLevel.h"

#include "TestSupport/TempDir.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fstream>

using moxly::TransformersTokenizerBridge;
using moxly::TransformersTokenizerLoader;
using testing::Return;

namespace {

class MockTokenizer : public moxly::rt::TokenizerInterface {
public:
    MOCK_METHOD(std::vector<int32_t>, encode, (const std::string&, bool), (const, override));
    MOCK_METHOD(std::string, decode, (const std::vector<int32_t>&, bool), (const, override));
    MOCK_METHOD(std::optional<int32_t>, tokenToId, (const std::string&), (const, override));
    MOCK_METHOD(std::optional<std::string>, idToToken, (int32_t), (const, override));
    MOCK_METHOD(std::optional<std::string>, bosToken, (), (const, override));
    MOCK_METHOD(std::optional<std::string>, eosToken, (), (const, override));
    MOCK_METHOD(std::optional<std::string>, unknownToken, (), (const, override));
};

// A byte-level tokenizer folder: 256 byte tokens, "ab", and the special "<eos>".
void writeTokenizer(const std::string& folder)
{
    nlohmann::json vocab = nlohmann::json::object();
    for (int b = 0; b < 256; ++b)
        vocab[moxly::rt::ByteLevel::charOf(static_cast<uint8_t>(b))] = b;
    vocab["ab"] = 256;
    const nlohmann::json file = {
        {"added_tokens", {{{"id", 257}, {"content", "<eos>"}, {"special", true}}}},
        {"normalizer", {{"type", "NFC"}}},
        {"pre_tokenizer",
         {{"type", "Sequence"},
          {"pretokenizers",
           {{{"type", "Split"}, {"pattern", {{"Regex", R"(\s+|\S+)"}}}, {"behavior", "Isolated"}, {"invert", false}},
            {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", false}}}}}},
        {"decoder", {{"type", "ByteLevel"}}},
        {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", {"a b"}}}},
    };
    std::ofstream(folder + "/tokenizer.json") << file.dump();
    std::ofstream(folder + "/tokenizer_config.json") << R"({"eos_token": "<eos>", "bos_token": null})";
}

} // namespace

TEST(TokenizerBridge, ForwardsEveryOperationWithItsFlags)
{
    auto upstream = std::make_shared<testing::StrictMock<MockTokenizer>>();
    EXPECT_CALL(*upstream, encode("hi", true)).WillOnce(Return(std::vector<int32_t>{1, 2}));
    EXPECT_CALL(*upstream, encode("hi", false)).WillOnce(Return(std::vector<int32_t>{2}));
    EXPECT_CALL(*upstream, decode(std::vector<int32_t>{1, 2}, true)).WillOnce(Return("hi"));
    EXPECT_CALL(*upstream, decode(std::vector<int32_t>{1, 2}, false)).WillOnce(Return("<s>hi"));
    EXPECT_CALL(*upstream, tokenToId("hi")).WillOnce(Return(2));
    EXPECT_CALL(*upstream, idToToken(7)).WillOnce(Return(std::nullopt));
    EXPECT_CALL(*upstream, bosToken()).WillOnce(Return("<s>"));
    EXPECT_CALL(*upstream, eosToken()).WillOnce(Return("</s>"));
    EXPECT_CALL(*upstream, unknownToken()).WillOnce(Return(std::nullopt));

    const TransformersTokenizerBridge bridge(upstream);
    EXPECT_EQ(bridge.encode("hi", true), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(bridge.encode("hi", false), (std::vector<int32_t>{2}));
    EXPECT_EQ(bridge.decode({1, 2}, true), "hi");
    EXPECT_EQ(bridge.decode({1, 2}, false), "<s>hi");
    EXPECT_EQ(bridge.tokenToId("hi"), 2);
    EXPECT_EQ(bridge.idToToken(7), std::nullopt);
    EXPECT_EQ(bridge.bosToken(), "<s>");
    EXPECT_EQ(bridge.eosToken(), "</s>");
    EXPECT_EQ(bridge.unknownToken(), std::nullopt);
    // Copies share the upstream tokenizer.
    const TransformersTokenizerBridge copy = bridge;
    EXPECT_EQ(copy.upstream(), bridge.upstream());
}

TEST(TokenizerBridge, LoaderReadsTheFolderAndPassesErrorsUnchanged)
{
    moxly::test::TempDir dir;
    writeTokenizer(dir.str());
    const moxly::rt::TokenizerLoader loader = TransformersTokenizerLoader().asRuntimeLoader();
    const auto tokenizer = loader(dir.str());
    ASSERT_NE(dynamic_cast<TransformersTokenizerBridge*>(tokenizer.get()), nullptr);
    EXPECT_EQ(tokenizer->encode("ab a<eos>", true), (std::vector<int32_t>{256, ' ', 'a', 257}));
    EXPECT_EQ(tokenizer->decode({256, 257}, true), "ab");
    EXPECT_EQ(tokenizer->eosToken(), "<eos>");
    EXPECT_EQ(tokenizer->tokenToId("<eos>"), 257);

    std::ofstream(dir.file("tokenizer.json").toStdString()) << "{ broken";
    try {
        loader(dir.str());
        ADD_FAILURE() << "a broken tokenizer.json loaded";
    } catch (const moxly::rt::TokenizerError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("tokenizer.json is not valid JSON"));
    }
    EXPECT_THROW(loader(dir.str() + "/missing"), moxly::rt::TokenizerError);
}

TEST(TokenizerBridge, TokenTableBuildsOverTheBridgeInParallel)
{
    moxly::test::TempDir dir;
    writeTokenizer(dir.str());
    const auto tokenizer = TransformersTokenizerLoader().load(dir.str());
    const auto base = tokenizer->encode("a", false);
    const std::string baseText = tokenizer->decode(base, true);
    // Wider than the vocabulary, as a model's logits can be.
    const auto table = moxly::TokenTable::build(*tokenizer, 300, base, baseText);
    EXPECT_EQ(table.vocabSize(), 300);
    // Bytes 0x80.. alone are partial characters and "<eos>" decodes empty: 128 ASCII bytes and "ab".
    EXPECT_EQ(table.count(), 129);
    EXPECT_EQ(table.ids(std::string_view("a")), (std::vector<int32_t>{'a', 256}));
    EXPECT_FALSE(table.hasToken(std::string_view("<eos")));
}
