// The local model on tiny generated model folders of both families: loading and its failures, the
// key-value cache reused between requests, the heal mask, end-of-sequence and the stop rules,
// cancellation. Expected tokens come from a plain greedy loop over the runtime itself.
#include "Core/Local/LocalLLM.h"
#include "Core/Local/MaskCache.h"
#include "Core/Local/TransformersTokenizerLoader.h"
#include "ModelWriter.h"
#include "Runtime/Tokenizer/ByteLevel.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace moxly;
using modelwriter::ModelShape;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const std::vector<QString> kPlainPrompts = {
    QStringLiteral("Hello,"), QStringLiteral("Thanks!"), QStringLiteral("Dear:"), QStringLiteral("Okay;"),
    QStringLiteral("Yes?"),   QStringLiteral("Sure."),   QStringLiteral("Fine)"), QStringLiteral("Right-"),
    QStringLiteral("Hi!"),    QStringLiteral("Dear Ann:"), QStringLiteral("Mary:"), QStringLiteral("Great!"),
};

json readJson(const fs::path& path)
{
    std::ifstream in(path);
    return json::parse(in);
}

void writeJson(const fs::path& path, const json& j)
{
    std::ofstream(path) << j.dump();
}

// What greedy decoding without cache tricks gives for the prompt's tokens.
std::vector<int32_t> predict(const std::string& folder, const std::vector<int32_t>& prompt, int count)
{
    auto model = rt::LanguageModel::load(folder, TransformersTokenizerLoader().asRuntimeLoader());
    rt::KVCache cache = model->makeCache();
    std::vector<float> logits = model->forward(prompt, &cache);
    std::vector<int32_t> out;
    for (int i = 0; i < count; ++i) {
        const int32_t id = int32_t(std::max_element(logits.begin(), logits.end()) - logits.begin());
        out.push_back(id);
        logits = model->forward(std::vector<int32_t>{id}, &cache);
    }
    return out;
}

// Copies a model folder so that its files can be edited.
std::string copyFolder(const std::string& from, const std::string& to)
{
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return to;
}

// Gives token `id` the text `byteText` (one byte) by swapping vocabulary entries with the token that
// had it; answers false when `id` has no plain vocabulary entry.
bool relabel(const std::string& folder, int32_t id, char byte)
{
    json tok = readJson(fs::path(folder) / "tokenizer.json");
    for (const json& added : tok["added_tokens"])
        if (added["id"].get<int32_t>() == id)
            return false;
    json& vocab = tok["model"]["vocab"];
    const std::string wanted = rt::ByteLevel::charOf(static_cast<uint8_t>(byte));
    std::string current;
    for (auto it = vocab.begin(); it != vocab.end(); ++it)
        if (it.value().get<int32_t>() == id) current = it.key();
    if (current.empty())
        return false;
    const int32_t other = vocab[wanted].get<int32_t>();
    vocab[wanted] = id;
    vocab[current] = other;
    writeJson(fs::path(folder) / "tokenizer.json", tok);
    return true;
}

void setEos(const std::string& folder, int32_t id)
{
    json gen = readJson(fs::path(folder) / "generation_config.json");
    gen["eos_token_id"] = json::array({id});
    writeJson(fs::path(folder) / "generation_config.json", gen);
}

class LocalLLMTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        folder_ = dir_.str() + "/model";
        // Untied output weights: a tiny tied model mostly repeats its last token.
        ModelShape shape = ModelShape::preset(GetParam());
        shape.tied = false;
        modelwriter::writeModel(folder_, shape);
    }

    std::unique_ptr<LocalLLM> loaded(const std::string& folder, LocalLLM::Options options = {})
    {
        auto llm = std::make_unique<LocalLLM>(std::move(options));
        llm->load(QString::fromStdString(folder), 128 << 20);
        return llm;
    }

    static void expectConsistent(LocalLLM& llm)
    {
        const std::vector<int64_t> offsets = llm.cacheOffsets();
        ASSERT_FALSE(offsets.empty());
        for (int64_t offset : offsets)
            EXPECT_EQ(offset, llm.cachedTokenCount());
    }

    test::TempDir dir_;
    std::string folder_;
};

TEST_P(LocalLLMTest, LoadsOnceAndUnloadsCompletely)
{
    auto llm = loaded(folder_);
    EXPECT_TRUE(llm->isLoaded());
    // The 128 ASCII bytes and the 32 merges; lone bytes of longer UTF-8 sequences, the special
    // tokens and the ids beyond the vocabulary have no text of their own.
    EXPECT_EQ(llm->tokenTableCount(), 160);
    EXPECT_GT(llm->loadSeconds(), 0.0);
    EXPECT_GT(llm->weightsBytes(), 0u);
    // The warm-ups ran and left an empty cache behind.
    EXPECT_EQ(llm->cachedTokenCount(), 0);
    expectConsistent(*llm);
    EXPECT_TRUE(llm->isCacheTrimmable());

    const double tableSeconds = llm->tableSeconds();
    const auto lastUsed = llm->lastUsed();
    llm->load(QString::fromStdString(folder_), 0); // already loaded: nothing happens
    EXPECT_EQ(llm->tableSeconds(), tableSeconds);
    EXPECT_EQ(llm->lastUsed(), lastUsed);

    llm->generate(QStringLiteral("Hello,"), 4, CompletionLength::short_, false);
    EXPECT_GT(llm->cachedTokenCount(), 0);
    llm->unload();
    EXPECT_FALSE(llm->isLoaded());
    EXPECT_EQ(llm->tokenTableCount(), 0);
    EXPECT_EQ(llm->cachedTokenCount(), 0);
    EXPECT_TRUE(llm->cacheOffsets().empty());
    EXPECT_EQ(llm->decode({1, 2}), QString());
    EXPECT_TRUE(llm->plan(QStringLiteral("Hello")).tokens.empty());
    try {
        llm->generate(QStringLiteral("Hello,"), 4, CompletionLength::short_, true);
        FAIL() << "generate without a model";
    } catch (const LocalLLMError& e) {
        EXPECT_EQ(e.kind(), LocalLLMError::Kind::notLoaded);
        EXPECT_EQ(e.description(), QStringLiteral("The model isn't loaded."));
    }

    // The object can load again.
    llm->load(QString::fromStdString(folder_), 0);
    EXPECT_TRUE(llm->isLoaded());
}

TEST_P(LocalLLMTest, ReusesTheCachedPrefixAndMatchesColdOutput)
{
    auto llm = loaded(folder_);
    const QString first = QStringLiteral("Dear Tom,");
    const QString extended = first + QStringLiteral(" thank you,");
    const QString other = QStringLiteral("Hi there!");
    const int budget = 6;

    const std::vector<int32_t> firstTokens = llm->plan(first).tokens;
    const std::vector<int32_t> extendedTokens = llm->plan(extended).tokens;
    ASSERT_FALSE(llm->plan(extended).healPrefix);

    const LocalGeneration cold = llm->generate(first, budget, CompletionLength::short_, false);
    EXPECT_EQ(cold.reusedTokens, 0);
    EXPECT_EQ(cold.promptTokens, int(firstTokens.size()));
    EXPECT_EQ(cold.generatedTokens, budget);
    EXPECT_EQ(cold.text, llm->decode(predict(folder_, firstTokens, budget)));
    expectConsistent(*llm);
    // The prompt and every generated token but the last were fed.
    EXPECT_EQ(llm->cachedTokenCount(), int(firstTokens.size()) + budget - 1);

    // An extension feeds only the new tokens.
    const size_t shared = std::mismatch(firstTokens.begin(), firstTokens.end(), extendedTokens.begin()).first
        - firstTokens.begin();
    const LocalGeneration warm = llm->generate(extended, budget, CompletionLength::short_, false);
    EXPECT_GT(warm.reusedTokens, 0);
    EXPECT_EQ(warm.reusedTokens, int(shared));
    expectConsistent(*llm);

    // The identical prompt again reuses all but its last token.
    const LocalGeneration again = llm->generate(extended, budget, CompletionLength::short_, false);
    EXPECT_EQ(again.reusedTokens, int(extendedTokens.size()) - 1);
    EXPECT_EQ(again.text, warm.text);
    expectConsistent(*llm);

    // A different prompt trims back to what it shares; the answers equal cold ones.
    const LocalGeneration otherWarm = llm->generate(other, budget, CompletionLength::short_, false);
    expectConsistent(*llm);
    llm->debugResetCache();
    EXPECT_EQ(llm->cachedTokenCount(), 0);
    const LocalGeneration otherCold = llm->generate(other, budget, CompletionLength::short_, false);
    EXPECT_EQ(otherCold.reusedTokens, 0);
    EXPECT_EQ(otherWarm.text, otherCold.text);
    llm->debugResetCache();
    EXPECT_EQ(llm->generate(extended, budget, CompletionLength::short_, false).text, warm.text);
}

TEST_P(LocalLLMTest, LongPromptsArePrefilledInChunks)
{
    auto llm = loaded(folder_);
    QString prompt;
    while (prompt.size() < 1500)
        prompt += QStringLiteral("The quick brown fox jumps over the lazy dog, ");
    prompt += QStringLiteral("fin.");
    const HealPlan plan = llm->plan(prompt);
    ASSERT_GT(plan.tokens.size(), size_t(2 * LocalLLM::prefillChunk));
    const LocalGeneration result = llm->generate(prompt, 3, CompletionLength::short_, false);
    EXPECT_EQ(result.text, llm->decode(predict(folder_, plan.tokens, 3)));
    EXPECT_EQ(llm->cachedTokenCount(), int(plan.tokens.size()) + 2);
    expectConsistent(*llm);
}

TEST_P(LocalLLMTest, BudgetOfOneReadsOneTokenAndFeedsNone)
{
    auto llm = loaded(folder_);
    for (int budget : {0, 1}) {
        llm->debugResetCache();
        const LocalGeneration result = llm->generate(QStringLiteral("Hello,"), budget, CompletionLength::short_, false);
        EXPECT_EQ(result.generatedTokens, 1) << budget;
        EXPECT_EQ(llm->cachedTokenCount(), result.promptTokens) << budget;
        expectConsistent(*llm);
    }
}

TEST_P(LocalLLMTest, CancelledRequestLeavesAConsistentCache)
{
    auto llm = loaded(folder_);
    const QString prompt = QStringLiteral("Thanks for the note,");

    // Cancelled before the work: nothing is fed.
    const LocalGeneration before = llm->generate(prompt, 8, CompletionLength::short_, false, [] { return true; });
    EXPECT_TRUE(before.cancelled);
    EXPECT_EQ(before.generatedTokens, 0);
    EXPECT_EQ(llm->cachedTokenCount(), 0);

    // Cancelled after two kept tokens (the check runs once before the work, then after each token).
    int checks = 0;
    const LocalGeneration cancelled =
        llm->generate(prompt, 8, CompletionLength::short_, false, [&] { return ++checks > 2; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.generatedTokens, 2);
    expectConsistent(*llm);

    const LocalGeneration next = llm->generate(prompt + QStringLiteral(" and"), 8, CompletionLength::short_, false);
    EXPECT_FALSE(next.cancelled);
    expectConsistent(*llm);
    llm->debugResetCache();
    EXPECT_EQ(llm->generate(prompt + QStringLiteral(" and"), 8, CompletionLength::short_, false).text, next.text);
}

TEST_P(LocalLLMTest, InterruptStopsTheRunningPassAndStartsNoOther)
{
    auto llm = loaded(folder_);
    const QString prompt = QStringLiteral("Thanks for the note,");

    // Interrupted before the work: nothing is fed.
    CancelToken early;
    early.cancel();
    const LocalGeneration before = llm->generate(prompt, 8, CompletionLength::short_, false, {}, &early);
    EXPECT_TRUE(before.cancelled);
    EXPECT_EQ(llm->cachedTokenCount(), 0);

    // Interrupted after the second kept token, while the pass for the third one is under way: that
    // pass stops at its next layer (or has just ended), and none starts after it.
    CancelToken token;
    int checks = 0;
    const LocalGeneration cut = llm->generate(
        prompt, 8, CompletionLength::short_, false,
        [&] {
            if (++checks == 3)
                token.cancel();
            return false;
        },
        &token);
    EXPECT_TRUE(cut.cancelled);
    EXPECT_EQ(cut.generatedTokens, 2);
    expectConsistent(*llm);
    EXPECT_GE(llm->cachedTokenCount(), cut.promptTokens + 1);
    EXPECT_LE(llm->cachedTokenCount(), cut.promptTokens + 2);

    // What the cut passes left behind answers as an empty cache does.
    const LocalGeneration next = llm->generate(prompt + QStringLiteral(" and"), 8, CompletionLength::short_, false);
    EXPECT_FALSE(next.cancelled);
    expectConsistent(*llm);
    llm->debugResetCache();
    EXPECT_EQ(llm->generate(prompt + QStringLiteral(" and"), 8, CompletionLength::short_, false).text, next.text);
}

TEST_P(LocalLLMTest, UntrimmableCacheResetsInsteadOfTrimming)
{
    LocalLLM::Options options;
    options.cacheTrimmable = [](const rt::KVCache&) { return false; };
    auto llm = loaded(folder_, options);
    EXPECT_FALSE(llm->isCacheTrimmable());
    const QString prompt = QStringLiteral("Dear Tom,");
    const QString extended = prompt + QStringLiteral(" hi,");

    // A budget of one leaves exactly the prompt in the cache: extending it drops nothing.
    const LocalGeneration first = llm->generate(prompt, 1, CompletionLength::short_, false);
    const LocalGeneration grown = llm->generate(extended, 1, CompletionLength::short_, false);
    EXPECT_EQ(grown.reusedTokens, first.promptTokens);
    // Generated tokens in the cache would have to be dropped: the cache starts over.
    llm->generate(prompt, 4, CompletionLength::short_, false);
    const LocalGeneration reset = llm->generate(extended, 4, CompletionLength::short_, false);
    EXPECT_EQ(reset.reusedTokens, 0);
    expectConsistent(*llm);
    llm->debugResetCache();
    EXPECT_EQ(llm->generate(extended, 4, CompletionLength::short_, false).text, reset.text);
}

TEST_P(LocalLLMTest, FirstTokenBeginsWithTheHealPrefix)
{
    auto llm = loaded(folder_);
    int constrained = 0;
    for (const QString& prompt : {QStringLiteral("Thanks for getting back to me so qui"), QStringLiteral("See you tomor"),
                                  QStringLiteral("I think that"), QStringLiteral("Best regards and "),
                                  QStringLiteral("The weather is nice tod")}) {
        const HealPlan plan = llm->plan(prompt);
        ASSERT_TRUE(plan.healPrefix) << prompt.toStdString();
        const LocalGeneration result = llm->generate(prompt, 3, CompletionLength::short_, false);
        EXPECT_EQ(result.healPrefix, plan.healPrefix);
        EXPECT_TRUE(result.text.startsWith(*plan.healPrefix))
            << prompt.toStdString() << " → " << result.text.toStdString();
        // Count the prompts where the unconstrained choice would not have fitted.
        if (!llm->decode(predict(folder_, plan.tokens, 1)).startsWith(*plan.healPrefix))
            ++constrained;
        expectConsistent(*llm);
    }
    EXPECT_GT(constrained, 0);
}

// A copy of the model whose token texts make generation stop: the prompt's own tokens keep their
// ids, so the model picks the same ids and only their texts change.
TEST_P(LocalLLMTest, EndOfSequenceAndStopRules)
{
    const std::string relabelled = "q\nz. x,j";
    auto probe = loaded(folder_);
    // A prompt free of the relabelled characters whose first three predicted tokens are distinct
    // plain vocabulary tokens.
    QString prompt;
    std::vector<int32_t> planTokens, predicted;
    for (const QString& candidate : kPlainPrompts) {
        const HealPlan plan = probe->plan(candidate);
        if (plan.healPrefix || candidate.toStdString().find_first_of(relabelled) != std::string::npos)
            continue;
        const std::vector<int32_t> ids = predict(folder_, plan.tokens, 3);
        const std::string scratch = copyFolder(folder_, dir_.str() + "/scratch");
        if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]
            || !std::all_of(ids.begin(), ids.end(), [&](int32_t id) { return relabel(scratch, id, 'q'); }))
            continue;
        prompt = candidate;
        planTokens = plan.tokens;
        predicted = ids;
        break;
    }
    ASSERT_FALSE(prompt.isEmpty()) << "no usable prompt";
    probe.reset();

    {   // End of sequence: the third token ends the generation without appearing.
        const std::string folder = copyFolder(folder_, dir_.str() + "/eos");
        setEos(folder, predicted[2]);
        auto llm = loaded(folder);
        const LocalGeneration result = llm->generate(prompt, 8, CompletionLength::short_, false);
        EXPECT_EQ(result.generatedTokens, 2);
        EXPECT_EQ(result.text, llm->decode({predicted[0], predicted[1]}));
        expectConsistent(*llm);
    }

    struct Case {
        const char* name;
        std::string texts;  // what the three predicted tokens read
        CompletionLength length;
        bool stopRules;
        int stopsAfter;     // 0: goes on past the three tokens
    };
    const std::vector<Case> cases = {
        {"line feed stops", "q\nz", CompletionLength::short_, true, 2},
        {"without stop rules", "q\nz", CompletionLength::short_, false, 0},
        {"period at the end goes on", "qz.", CompletionLength::short_, true, 0},
        {"period then space stops", "q. ", CompletionLength::short_, true, 3},
        {"word goes on in word mode", "qzx", CompletionLength::currentWord, true, 0},
        {"space after a word stops in word mode", "qz ", CompletionLength::currentWord, true, 3},
        {"space after a word goes on in short mode", "qz ", CompletionLength::short_, true, 0},
        {"comma ends the word", "q,j", CompletionLength::currentWord, true, 2},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = copyFolder(folder_, dir_.str() + "/stop" + std::to_string(index++));
        for (size_t i = 0; i < c.texts.size(); ++i)
            ASSERT_TRUE(relabel(folder, predicted[i], c.texts[i]));
        auto llm = loaded(folder);
        ASSERT_EQ(llm->plan(prompt).tokens, planTokens) << "the relabelling touched the prompt";
        const LocalGeneration result = llm->generate(prompt, 6, c.length, c.stopRules);
        if (c.stopsAfter) {
            EXPECT_EQ(result.generatedTokens, c.stopsAfter);
            EXPECT_EQ(result.text, QString::fromStdString(c.texts.substr(0, size_t(c.stopsAfter))));
        } else {
            EXPECT_GT(result.generatedTokens, 3);
            EXPECT_TRUE(result.text.startsWith(QString::fromStdString(c.texts))) << result.text.toStdString();
        }
        expectConsistent(*llm);
    }
}

TEST_P(LocalLLMTest, LoadFailuresLeaveNothingLoaded)
{
    const auto expectFailure = [](LocalLLM& llm, const std::string& folder, const QString& cause) {
        try {
            llm.load(QString::fromStdString(folder), 0);
            FAIL() << "load succeeded";
        } catch (const LocalLLMError& e) {
            EXPECT_EQ(e.kind(), LocalLLMError::Kind::loadFailed);
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Couldn't load the model: ")))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(cause)) << e.description().toStdString();
        }
        EXPECT_FALSE(llm.isLoaded());
        EXPECT_EQ(llm.tokenTableCount(), 0);
        EXPECT_EQ(llm.cachedTokenCount(), 0);
    };

    LocalLLM missing;
    expectFailure(missing, dir_.str() + "/nowhere", QStringLiteral("does not exist"));

    const std::string noTokenizer = copyFolder(folder_, dir_.str() + "/notok");
    fs::remove(fs::path(noTokenizer) / "tokenizer.json");
    LocalLLM tokenizerless;
    expectFailure(tokenizerless, noTokenizer, QString());

    // The runtime cannot make a cache: the load fails after the weights were loaded.
    LocalLLM::Options options;
    options.makeCache = [](const rt::LanguageModel&) -> rt::KVCache { throw std::runtime_error("no room for the cache"); };
    LocalLLM cacheless(options);
    expectFailure(cacheless, folder_, QStringLiteral("no room for the cache"));
    EXPECT_THROW(cacheless.generate(QStringLiteral("Hello,"), 2, CompletionLength::short_, true), LocalLLMError);
}

INSTANTIATE_TEST_SUITE_P(Families, LocalLLMTest, ::testing::Values("tiny-qwen2", "tiny-ministral3"),
                         [](const auto& info) { return std::string(info.param).substr(5) == "qwen2" ? "Qwen" : "Ministral"; });

TEST(LocalLLM, GpuCacheLimitFromTheEnvironment)
{
    constexpr int64_t arg = 128 << 20;
    const struct {
        const char* value; // nullptr: not set
        int64_t limit;
    } cases[] = {
        {nullptr, arg},
        {"512", int64_t(512) << 20},
        {"+2", int64_t(2) << 20},
        {"0", 0},
        {"-0", 0},
        {"", arg},
        {"abc", arg},
        {"512 ", arg},
        {" 512", arg},
        {"0x200", arg},
        {"+", arg},
        {"-5", arg},                              // negative: absent
        {"8796093022207", int64_t(8796093022207) << 20},
        {"8796093022208", arg},                   // the byte count overflows
        {"-8796093022208", arg},
        {"99999999999999999999999", arg},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> value = c.value ? std::optional<QByteArray>(c.value) : std::nullopt;
        EXPECT_EQ(LocalLLM::gpuCacheLimit(arg, value), c.limit) << (c.value ? c.value : "(unset)");
    }
}

TEST(LocalLLM, CompletedWord)
{
    const struct {
        const char* text;
        bool done;
    } cases[] = {
        {"ckly", false}, {" ckly", false}, {"", false}, {"  ", false}, {"ckly ", true}, {"ckly,", true},
        {"don't", false}, {"don\xe2\x80\x99t", false}, {"snake_case", false}, {"42.", true}, {"été ", true},
        {". x", false}, {"\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87", false},
        {"cafe\xcc\x81", false}, {"cafe\xcc\x81 ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalLLM::hasCompletedWord(QString::fromUtf8(c.text)), c.done) << c.text;
}

TEST(MaskCache, KeepsFortyEightPrefixesAndTheSpace)
{
    std::vector<std::optional<std::string>> texts;
    for (int i = 0; i < 60; ++i)
        texts.push_back("p" + std::to_string(i) + "x");
    texts.push_back(" ");
    texts.push_back(" the");
    texts.push_back(std::nullopt);
    const TokenTable table(texts);
    MaskCache cache;

    const auto mask = cache.mask(QStringLiteral(" "), 61, table);
    ASSERT_TRUE(mask);
    const std::vector<float>& values = mask->floats();
    ASSERT_EQ(values.size(), 61u);
    EXPECT_EQ(values[60], 0.0f);
    EXPECT_EQ(values.size(), 61u); // " the" (id 61) lies beyond the width
    EXPECT_EQ(std::count(values.begin(), values.end(), 0.0f), 1);

    EXPECT_FALSE(cache.mask(QStringLiteral("zz"), 61, table));
    EXPECT_EQ(cache.count(), 1);

    for (int i = 0; i < MaskCache::capacity; ++i)
        ASSERT_TRUE(cache.mask(QStringLiteral("p%1x").arg(i), 61, table));
    EXPECT_EQ(cache.count(), MaskCache::capacity + 1);
    // A hit neither builds nor refreshes.
    EXPECT_TRUE(cache.mask(QStringLiteral("p0x"), 61, table));
    ASSERT_TRUE(cache.mask(QStringLiteral("p48x"), 61, table)); // the 49th evicts the oldest
    EXPECT_FALSE(cache.contains(QStringLiteral("p0x"), 61));
    EXPECT_TRUE(cache.contains(QStringLiteral("p1x"), 61));
    EXPECT_TRUE(cache.contains(QStringLiteral(" "), 61));
    EXPECT_EQ(cache.count(), MaskCache::capacity + 1);
    // Another width is another mask.
    EXPECT_FALSE(cache.contains(QStringLiteral(" "), 64));
}

} // namespace
