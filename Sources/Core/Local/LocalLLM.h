#pragma once
// One loaded downloaded model: the runtime's model with its tokenizer, the key-value cache that
// survives from one completion to the next, the token table for token healing and the heal masks.
// Its operations run one at a time (one lock); a caller waits for its turn.
//
// Between operations the cache holds keys and values for exactly the ids in the cached-token list,
// in order, so a prompt that extends the previous one feeds only its new tokens.
#include "Core/Local/HealPlan.h"
#include "Core/Local/LocalLLMInterface.h"
#include "Core/Local/MaskCache.h"
#include "Core/Local/TokenTable.h"
#include "Runtime/KVCache.h"
#include "Runtime/LanguageModel.h"

#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace moxly {

class LocalLLM final : public LocalLLMInterface {
public:
    using Clock = std::chrono::steady_clock;

    // Seams for tests; the defaults are the runtime's own answers.
    struct Options {
        // Makes a new, empty key-value cache for the model (may throw).
        std::function<rt::KVCache(const rt::LanguageModel&)> makeCache;
        // Whether a new cache can be trimmed as a whole.
        std::function<bool(const rt::KVCache&)> cacheTrimmable;
        // The tokenizer loader handed to the runtime; default: TransformersTokenizerLoader.
        rt::TokenizerLoader tokenizerLoader;
    };

    // The text of the base tokens, and the warm-up prompts run before a load ends.
    static const QString baseTextSource;          // "a"
    static const QString warmUpHeader;            // "App: Mail\nSubject: Hello\n\n"
    static const QStringList& warmUpTexts();
    static constexpr int prefillChunk = 512;
    static constexpr int warmUpTokens = 8;

    LocalLLM();
    explicit LocalLLM(Options options);
    ~LocalLLM() override;

    // MARK: Loading (the cache limit argument applies unless "MOXLY_GPU_CACHE_MB" overrides it)
    void load(const QString& folder, int64_t gpuCacheLimit) override;
    void unload() override;

    // MARK: Generation
    LocalGeneration generate(const QString& prompt, int maxTokens, CompletionLength length, bool stopRules,
                             const CancelCheck& isCancelled = {}, const CancelToken* interrupt = nullptr) override;
    // The prompt's tokens and heal prefix, without generating.
    HealPlan plan(const QString& prompt);
    // Empties the key-value cache (the next request feeds its whole prompt).
    void debugResetCache();
    // Text of token ids, special tokens skipped; "" when not loaded.
    QString decode(const std::vector<int32_t>& ids);

    // MARK: Read-outs
    bool isLoaded();
    double loadSeconds();
    double tableSeconds();
    size_t weightsBytes();
    Clock::time_point lastUsed();
    int tokenTableCount();
    int cachedTokenCount();
    std::vector<int64_t> cacheOffsets();
    bool isCacheTrimmable();

    // The cache limit in bytes: "MOXLY_GPU_CACHE_MB" × 1 MiB when the variable holds a decimal
    // integer (optional sign, ASCII digits only) whose byte count is neither negative nor beyond
    // the signed 64-bit range; otherwise `argument`.
    static int64_t gpuCacheLimit(int64_t argument);
    static int64_t gpuCacheLimit(int64_t argument, const std::optional<QByteArray>& environmentValue);

    // Whether the text holds a finished word: a word character (letter, number, "_", "'", U+2019)
    // followed somewhere later by a character that is not one.
    static bool hasCompletedWord(const QString& text);

private:
    void loadLocked(const QString& folder, int64_t gpuCacheLimit);
    void unloadLocked();
    void resetCacheLocked();
    int64_t forwardLogitsWidthLocked();
    HealPlan planLocked(const QString& prompt);
    LocalGeneration generateLocked(const QString& prompt, int maxTokens, CompletionLength length, bool stopRules,
                                   const CancelCheck& isCancelled, const CancelToken* interrupt);
    void runGeneration(const HealPlan& plan, int maxTokens, CompletionLength length, bool stopRules,
                       const CancelCheck& isCancelled, const CancelToken* interrupt, Clock::time_point t0,
                       LocalGeneration& result);
    std::optional<std::string> tokenText(int32_t id) const;
    QString decodeLocked(const std::vector<int32_t>& ids) const;

    Options options_;
    std::mutex mutex_;

    std::shared_ptr<rt::LanguageModel> context_;
    TokenTable table_;
    std::set<int32_t> eos_;
    std::vector<int32_t> baseTokens_;
    std::string baseText_;
    rt::KVCache cache_;
    std::vector<int32_t> cachedTokens_;
    bool cacheTrimmable_ = true;
    MaskCache masks_;
    double loadSeconds_ = 0;
    double tableSeconds_ = 0;
    size_t weightsBytes_ = 0;
    Clock::time_point lastUsed_ = Clock::now();
};

} // namespace moxly
