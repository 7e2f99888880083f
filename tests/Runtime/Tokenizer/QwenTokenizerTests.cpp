// The real Qwen tokenizer against ids from an independent implementation, round trips and
// concurrent use.
#include "TokenizerFixtures.h"

#include "Runtime/Tokenizer/BpeTokenizer.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

using moxly::rt::BpeTokenizer;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class QwenTokenizer : public testing::Test {
protected:
    // Loaded by the first test that runs (a failure there fails the test, never skips it).
    void SetUp() override
    {
        if (!tokenizer_)
            tokenizer_ = BpeTokenizer::load(moxly::test::qwenTokenizerDir());
    }
    static void TearDownTestSuite() { tokenizer_.reset(); }
    static std::shared_ptr<BpeTokenizer> tokenizer_;
};
std::shared_ptr<BpeTokenizer> QwenTokenizer::tokenizer_;

struct Case {
    std::string text;
    std::vector<int32_t> ids;
};

std::vector<Case> expectedCases()
{
    std::ifstream in(moxly::test::tokenizerFixtureDir() + "/qwen-expected.json");
    const auto cases = nlohmann::json::parse(in);
    std::vector<Case> out;
    for (const auto& c : cases)
        out.push_back({c["text"].get<std::string>(), c["ids"].get<std::vector<int32_t>>()});
    return out;
}

TEST_F(QwenTokenizer, MatchesReferenceIdsAndRoundTrips)
{
    const auto cases = expectedCases();
    ASSERT_GE(cases.size(), 40u);
    for (const auto& c : cases) {
        const auto ids = tokenizer_->encode(c.text, false);
        EXPECT_EQ(ids, c.ids) << c.text;
        EXPECT_EQ(tokenizer_->decode(ids, false), moxly::test::referenceNfc(c.text)) << c.text;
        // A second pass is served from the pre-token cache and must agree.
        EXPECT_EQ(tokenizer_->encode(c.text, false), ids) << c.text;
    }
}

TEST_F(QwenTokenizer, SpecialTokensAndLookups)
{
    // No beginning token: encoding with special tokens adds nothing.
    EXPECT_EQ(tokenizer_->encode("Hello world", true), tokenizer_->encode("Hello world", false));
    EXPECT_EQ(tokenizer_->bosToken(), std::nullopt);
    EXPECT_EQ(tokenizer_->eosToken(), "<|im_end|>");
    EXPECT_EQ(tokenizer_->unknownToken(), std::nullopt);
    EXPECT_EQ(tokenizer_->tokenToId("<|endoftext|>"), 151643);
    EXPECT_EQ(tokenizer_->tokenToId("<tool_call>"), 151657);
    EXPECT_EQ(tokenizer_->tokenToId("Hello"), 9707);
    EXPECT_EQ(tokenizer_->tokenToId("no such token at all"), std::nullopt);
    EXPECT_EQ(tokenizer_->idToToken(220), "\xC4\xA0"); // the space, as the vocabulary writes it
    EXPECT_EQ(tokenizer_->idToToken(151645), "<|im_end|>");
    EXPECT_EQ(tokenizer_->idToToken(-1), std::nullopt);
    EXPECT_EQ(tokenizer_->idToToken(151935), std::nullopt); // embedding padding, no token
    EXPECT_EQ(tokenizer_->idCount(), 151669);

    // Special tokens are dropped when asked, non-special added tokens never.
    const auto ids = tokenizer_->encode("<|im_start|>Hi<tool_call><|im_end|>", false);
    EXPECT_EQ(tokenizer_->decode(ids, true), "Hi<tool_call>");
    EXPECT_EQ(tokenizer_->decode(ids, false), "<|im_start|>Hi<tool_call><|im_end|>");
    EXPECT_EQ(tokenizer_->decode({9707, -5, 999999, 1879}, false), "Hello world");
    EXPECT_THAT(tokenizer_->encode("", true), IsEmpty());
}

TEST_F(QwenTokenizer, DecodesAcrossTokensAndRepairsPartialCharacters)
{
    // The Gothic letter is two tokens: whole when decoded together, U+FFFD when cut.
    const auto ids = tokenizer_->encode("\xF0\x90\x8D\x88", false);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(tokenizer_->decode(ids, false), "\xF0\x90\x8D\x88");
    EXPECT_EQ(tokenizer_->decode({ids.front()}, false).find("\xEF\xBF\xBD"), 0u);
    // Ill-formed input reads as U+FFFD instead of failing.
    EXPECT_EQ(tokenizer_->decode(tokenizer_->encode("a\xFF" "b", false), false), "a\xEF\xBF\xBD" "b");
}

TEST_F(QwenTokenizer, SafeFromManyThreads)
{
    const auto cases = expectedCases();
    std::vector<std::vector<int32_t>> expected;
    for (const auto& c : cases)
        expected.push_back(c.ids);
    std::vector<std::string> decoded;
    for (const auto& ids : expected)
        decoded.push_back(tokenizer_->decode(ids, true));

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = (t + round) % cases.size(), n = 0; n < cases.size(); ++n, i = (i + 1) % cases.size()) {
                    if (tokenizer_->decode(expected[i], true) != decoded[i])
                        ++failures;
                    if (round % 5 == 0 && tokenizer_->encode(cases[i].text, false) != expected[i])
                        ++failures;
                    if (!tokenizer_->idToToken(static_cast<int32_t>(i * 1000 + t)))
                        ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
