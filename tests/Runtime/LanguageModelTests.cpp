// The forward pass on tiny generated models: agreement with the reference, results that do not
// depend on chunking, caching or threads, the cache's bookkeeping and the lazy arrays around it.
#include "RuntimeFixtures.h"
#include "TestSupport/TempDir.h"

#include "Runtime/Attention.h"
#include "Runtime/Memory.h"
#include "Runtime/Tokenizer/BpeTokenizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>

using namespace moxly;
using modelwriter::ModelShape;

namespace {

std::vector<int32_t> someTokens(int n, int64_t vocab, int salt = 0)
{
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(int32_t((i * 37 + salt * 11 + 5) % (vocab - 10)));
    return out;
}

std::shared_ptr<rt::LanguageModel> loadModel(const std::string& folder, int threads = 0)
{
    return rt::LanguageModel::load(folder, test::plainTokenizerLoader(), {threads});
}

struct ShapeCase {
    const char* name;
    ModelShape shape;
};

ModelShape with(ModelShape s, void (*change)(ModelShape&))
{
    change(s);
    return s;
}

std::vector<ShapeCase> shapeCases()
{
    const ModelShape qwen = ModelShape::preset("tiny-qwen2");
    const ModelShape mini = ModelShape::preset("tiny-ministral3");
    return {
        {"QwenTied4bitG32F16", qwen},
        {"QwenUntied8bitG64BF16", with(qwen, [](ModelShape& s) { s.tied = false; s.bits = 8; s.groupSize = 64; s.floatType = rt::ScalarType::BF16; })},
        {"QwenG128F32Sharded", with(qwen, [](ModelShape& s) { s.hidden = 128; s.intermediate = 256; s.groupSize = 128; s.floatType = rt::ScalarType::F32; s.shards = 3; })},
        {"MinistralTiedBF16", mini},
        {"MinistralUntiedFloatHead", with(mini, [](ModelShape& s) { s.tied = false; s.quantizedHead = false; })},
        {"MinistralUntiedF16Sharded", with(mini, [](ModelShape& s) { s.tied = false; s.floatType = rt::ScalarType::F16; s.shards = 2; })},
    };
}

class ModelShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ModelShapes, LogitsMatchTheReferenceForwardPass)
{
    test::TempDir dir;
    const std::string folder = test::writeTinyModel(dir.str(), GetParam().shape);
    auto model = loadModel(folder);
    const test::ReferenceModel reference(folder);
    ASSERT_EQ(model->logitsWidth(), reference.width());

    // Long enough to pass Ministral's query-scaling threshold (8 positions in the tiny preset).
    const auto tokens = someTokens(20, model->logitsWidth());
    const std::vector<float> got = model->forward(tokens, nullptr, rt::LogitPositions::All);
    const std::vector<float> want = reference.logits(tokens);
    ASSERT_EQ(got.size(), want.size());
    double err = 0, norm = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        err += double(got[i] - want[i]) * (got[i] - want[i]);
        norm += double(want[i]) * want[i];
    }
    // The kernels round activations to 8 bits per block; the rest is float rounding. A wrong
    // rotation, scaling or head would be off by the size of the logits themselves.
    EXPECT_LT(std::sqrt(err / norm), 0.05);

    // And mostly the same next token (random tiny models have many near ties).
    int agree = 0;
    const int64_t w = model->logitsWidth();
    for (size_t t = 0; t < tokens.size(); ++t) {
        auto a = std::max_element(got.begin() + t * w, got.begin() + (t + 1) * w) - (got.begin() + t * w);
        auto b = std::max_element(want.begin() + t * w, want.begin() + (t + 1) * w) - (want.begin() + t * w);
        agree += a == b;
    }
    EXPECT_GE(agree, int(tokens.size()) * 3 / 4);
}

TEST_P(ModelShapes, LogitsDoNotDependOnChunkingCachingOrThreads)
{
    test::TempDir dir;
    const std::string folder = test::writeTinyModel(dir.str(), GetParam().shape);
    // Eight threads whatever the machine: a single token's attention over more than one span of
    // keys is then spread over the threads span by span, a whole prompt's query by query.
    auto model = loadModel(folder, 8);
    const int64_t w = model->logitsWidth();
    const auto tokens = someTokens(rt::kAttentionSpan + 24, w);
    const std::vector<float> whole = model->forward(tokens, nullptr, rt::LogitPositions::All);

    // The same prompt fed in uneven chunks through a cache.
    rt::KVCache cache = model->makeCache();
    std::vector<float> chunked;
    const int end = int(tokens.size());
    for (auto [from, to] : {std::pair{0, 5}, {5, 6}, {6, 17}, {17, end - 10}, {end - 10, end - 9}, {end - 9, end}}) {
        auto part = model->forward(std::vector<int32_t>(tokens.begin() + from, tokens.begin() + to), &cache,
                                   rt::LogitPositions::All);
        chunked.insert(chunked.end(), part.begin(), part.end());
    }
    EXPECT_EQ(chunked, whole);
    EXPECT_EQ(cache.offset(), end);

    // A cached prefix, trimmed and fed again, gives the same last row as a cold pass.
    EXPECT_EQ(cache.trim(7), 7);
    auto again = model->forward(std::vector<int32_t>(tokens.begin() + (end - 7), tokens.end()), &cache);
    EXPECT_EQ(again, std::vector<float>(whole.end() - w, whole.end()));

    // One thread and many give the same bits.
    auto single = loadModel(folder, 1);
    EXPECT_EQ(single->forward(tokens, nullptr, rt::LogitPositions::All), whole);
}

INSTANTIATE_TEST_SUITE_P(Runtime, ModelShapes, ::testing::ValuesIn(shapeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class TinyModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = test::writeTinyModel(dir_.str(), ModelShape::preset("tiny-qwen2"));
        model_ = loadModel(folder_);
    }
    test::TempDir dir_;
    std::string folder_;
    std::shared_ptr<rt::LanguageModel> model_;
};

TEST_F(TinyModel, ShardedAndSingleFileFoldersGiveTheSameModel)
{
    test::TempDir other;
    ModelShape sharded = ModelShape::preset("tiny-qwen2");
    sharded.shards = 4;
    auto model = loadModel(test::writeTinyModel(other.str(), sharded));
    const auto tokens = someTokens(6, model_->logitsWidth());
    EXPECT_EQ(model->forward(tokens, nullptr), model_->forward(tokens, nullptr));
}

TEST_F(TinyModel, ConfigurationEndOfSequenceAndWidth)
{
    const auto& c = model_->config();
    EXPECT_EQ(c.family, rt::ModelFamily::Qwen2);
    EXPECT_EQ(c.hiddenSize, 64);
    EXPECT_EQ(c.headDim, 16);
    EXPECT_EQ(model_->layerCount(), 2);
    // The writer's byte-level tokenizer has 256 + 32 merges + 3 specials; the table is padded to 320.
    EXPECT_EQ(model_->logitsWidth(), 320);
    const auto eos = model_->tokenizer()->tokenToId("<|endoftext|>");
    ASSERT_TRUE(eos.has_value());
    EXPECT_EQ(model_->eosTokenIds(), std::vector<int32_t>{*eos});
    EXPECT_GT(model_->weightBytes(), 0u);
}

TEST(WrittenTokenizer, LoadsWithTheProgramsTokenizerForBothFamilies)
{
    for (const char* preset : {"tiny-qwen2", "tiny-ministral3"}) {
        test::TempDir dir;
        const std::string folder = test::writeTinyModel(dir.str(), ModelShape::preset(preset));
        auto model = rt::LanguageModel::load(folder, rt::loadTokenizer);
        const auto& tok = *model->tokenizer();
        const bool qwen = model->config().family == rt::ModelFamily::Qwen2;
        const auto the = tok.tokenToId("\xC4\xA0the"); // "Ġthe", made by two merges
        ASSERT_TRUE(the.has_value()) << preset;
        EXPECT_EQ(tok.encode(" the", false), std::vector<int32_t>{*the}) << preset;
        EXPECT_EQ(tok.decode(tok.encode("Hello, the world\n", true), true), "Hello, the world\n") << preset;
        EXPECT_EQ(tok.encode("a", true).front() == 1, !qwen) << preset; // Ministral starts with <s>
        const auto eos = tok.tokenToId(qwen ? "<|endoftext|>" : "</s>");
        ASSERT_TRUE(eos.has_value());
        EXPECT_EQ(model->eosTokenIds(), std::vector<int32_t>{*eos}) << preset;
        EXPECT_LT(*eos, model->logitsWidth());
    }
}

TEST_F(TinyModel, CacheOffsetsTrimAndReset)
{
    rt::KVCache cache = model_->makeCache();
    EXPECT_TRUE(cache.isTrimmable());
    EXPECT_EQ(cache.layerOffsets(), (std::vector<int64_t>{0, 0}));
    model_->forward(someTokens(10, 300), &cache);
    EXPECT_EQ(cache.layerOffsets(), (std::vector<int64_t>{10, 10}));
    EXPECT_TRUE(cache.canTrim(10));
    EXPECT_FALSE(cache.canTrim(11));
    EXPECT_EQ(cache.trim(3), 3);
    EXPECT_EQ(cache.offset(), 7);
    EXPECT_EQ(cache.trim(50), 7); // never more than it holds
    EXPECT_EQ(cache.offset(), 0);
    model_->forward(someTokens(4, 300), &cache);
    cache.reset();
    EXPECT_EQ(cache.offset(), 0);
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST_F(TinyModel, LazyPassesAdvanceTheOffsetAtOnceAndRunInOrder)
{
    const auto tokens = someTokens(9, 300);
    const std::vector<float> cold = model_->forward(tokens, nullptr);

    rt::KVCache cache = model_->makeCache();
    rt::Array first = model_->forward(rt::Array::fromInts({tokens.begin(), tokens.end() - 1}, {1, 8}), &cache);
    // Greedy style: the next input is an unevaluated array.
    rt::Array next = rt::Array::fromInts({tokens.back()}, {1});
    rt::Array second = model_->forward(next.reshaped({1, 1}), &cache);
    EXPECT_EQ(cache.offset(), 9); // before anything ran
    EXPECT_EQ(second.shape(), (std::vector<int64_t>{1, 1, model_->logitsWidth()}));
    second.asyncEval();
    EXPECT_EQ(second.floats(), cold);
    EXPECT_TRUE(first.isEvaluated());

    const int32_t best = int32_t(std::max_element(cold.begin(), cold.end()) - cold.begin());
    EXPECT_EQ(second.lastPosition().argmax().item<int32_t>(), best);

    // Trimming waits for a pass that is still running, then the same position gives the same bits.
    rt::Array third = model_->forward(rt::Array::fromInts({tokens.back()}, {1, 1}), &cache);
    third.asyncEval();
    EXPECT_EQ(cache.trim(2), 2);
    EXPECT_TRUE(third.isEvaluated());
    EXPECT_EQ(model_->forward(std::vector<int32_t>{tokens.back()}, &cache), cold);
}

TEST_F(TinyModel, BadTokenFailsWhenReadAndLeavesTheCacheAsItWas)
{
    rt::KVCache cache = model_->makeCache();
    model_->forward(someTokens(3, 300), &cache);
    rt::Array bad = model_->forward(rt::Array::fromInts({5, 99999}, {1, 2}), &cache);
    EXPECT_EQ(cache.offset(), 5);
    EXPECT_THROW(bad.eval(), std::out_of_range);
    EXPECT_EQ(cache.offset(), 3);
    // A pass made after the failed one still runs, at the right positions.
    auto tokens = someTokens(3, 300);
    tokens.push_back(7);
    auto after = model_->forward(std::vector<int32_t>{7}, &cache);
    EXPECT_EQ(after, model_->forward(tokens, nullptr));
    EXPECT_THROW(model_->forward(std::vector<int32_t>{}, nullptr), std::invalid_argument);
}

TEST_F(TinyModel, StoppedPassesLeaveTheCacheAsItWasAndTheOnesBehindThemRunRight)
{
    const int layers = model_->layerCount();
    ASSERT_GE(layers, 2);
    const auto tokens = someTokens(8, 300);
    rt::KVCache cache = model_->makeCache();
    model_->forward(std::vector<int32_t>(tokens.begin(), tokens.begin() + 3), &cache);

    // Stopped before its second layer, after the first one wrote its keys and values.
    std::atomic<bool> stopAll = false;
    int firstChecks = 0, secondChecks = 0;
    rt::Array first = model_->forward(rt::Array::fromInts({tokens[3], tokens[4]}, {1, 2}), &cache,
                                      rt::LogitPositions::Last, [&] {
                                          if (++firstChecks < 2)
                                              return false;
                                          stopAll = true;
                                          return true;
                                      });
    // Queued behind it: one that stops when asked, one that runs.
    rt::Array second = model_->forward(rt::Array::fromInts({tokens[5]}, {1, 1}), &cache, rt::LogitPositions::Last,
                                       [&] {
                                           ++secondChecks;
                                           return stopAll.load();
                                       });
    rt::Array third = model_->forward(rt::Array::fromInts({tokens[6], tokens[7]}, {1, 2}), &cache);
    EXPECT_EQ(cache.offset(), 8);
    third.asyncEval();
    EXPECT_THROW(first.eval(), rt::PassStopped);
    EXPECT_THROW(second.eval(), rt::PassStopped);
    EXPECT_EQ(firstChecks, 2);
    EXPECT_EQ(secondChecks, 1);   // never began a layer
    // The pass that ran took the stopped ones' positions, with the same bits as a cold pass.
    const std::vector<int32_t> fed = {tokens[0], tokens[1], tokens[2], tokens[6], tokens[7]};
    EXPECT_EQ(third.floats(), model_->forward(fed, nullptr));
    EXPECT_EQ(cache.offset(), 5);
    EXPECT_EQ(model_->forward(std::vector<int32_t>{tokens[4]}, &cache),
              model_->forward(std::vector<int32_t>{tokens[0], tokens[1], tokens[2], tokens[6], tokens[7], tokens[4]},
                              nullptr));
}

TEST(Arrays, LastPositionArgmaxMaskAndScalars)
{
    rt::Array logits = rt::Array::fromFloats({1, 5, 2, /**/ 3, 3, -1}, {1, 2, 3});
    rt::Array last = logits.lastPosition();
    EXPECT_EQ(last.shape(), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(last.floats(), (std::vector<float>{3, 3, -1}));
    EXPECT_EQ(last.argmax().item<int32_t>(), 0); // the first of equal maxima
    EXPECT_EQ(logits.argmax().ints(), (std::vector<int32_t>{1, 0}));

    rt::Array mask = rt::Array::fromFloats({-INFINITY, 0, -INFINITY}, {3});
    rt::Array masked = last + mask;
    masked.asyncEval();
    EXPECT_EQ(masked.argmax().item<int32_t>(), 1);
    EXPECT_EQ(rt::Array::fromInts({42}, {1, 1}).item<int32_t>(), 42);
    EXPECT_FLOAT_EQ(rt::Array::fromFloats({2.5f}, {1}).item<float>(), 2.5f);

    EXPECT_THROW(rt::Array::fromInts({1, 2, 3}, {2, 2}), std::invalid_argument);
    EXPECT_THROW(last + rt::Array::fromFloats({1, 2}, {2}), std::invalid_argument);
    EXPECT_THROW(last.item<float>(), std::invalid_argument);
}

TEST(Memory, AccountsWeightsAndCachesReleasedBuffers)
{
    test::TempDir dir;
    const std::string folder = test::writeTinyModel(dir.str(), ModelShape::preset("tiny-qwen2"));
    rt::Memory::clearCache();
    const size_t before = rt::Memory::activeBytes();
    {
        auto model = loadModel(folder);
        EXPECT_GE(rt::Memory::activeBytes(), before + model->weightBytes());
        rt::KVCache cache = model->makeCache();
        model->forward(someTokens(8, 300), &cache);
        EXPECT_GT(cache.bytes(), 0u);
        EXPECT_GE(rt::Memory::peakBytes(), rt::Memory::activeBytes());
        EXPECT_GT(rt::Memory::cacheBytes(), 0u); // the pass's working buffers wait for reuse
    }
    EXPECT_EQ(rt::Memory::activeBytes(), before);

    const size_t previous = rt::Memory::setCacheLimit(0);
    EXPECT_EQ(rt::Memory::cacheBytes(), 0u);
    EXPECT_EQ(rt::Memory::setCacheLimit(previous), 0u);
    { rt::FloatBuffer b(1000); }
    EXPECT_GT(rt::Memory::cacheBytes(), 0u);
    rt::Memory::clearCache();
    EXPECT_EQ(rt::Memory::cacheBytes(), 0u);
}

} // namespace
