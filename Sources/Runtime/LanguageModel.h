#pragma once
// A loaded language model: configuration, weights, tokenizer and the forward pass.
//
//   auto model = LanguageModel::load(folder, tokenizerLoader);      // throws ModelLoadError
//   KVCache cache = model->makeCache();
//   Array logits = model->forward(Array::fromInts(ids, {1, n}), &cache);   // [1, 1, width]
//   int32_t next = logits.lastPosition().argmax().item<int32_t>();
//
// Forward passes are lazy like every Array: they run when the logits (or something computed from
// them) are evaluated, in the order they were made on a cache. The cache's offset advances at once.
// Passes on different caches may be made from several threads; one cache serves one caller at a
// time.
#include "Runtime/Array.h"
#include "Runtime/KVCache.h"
#include "Runtime/ModelConfig.h"
#include "Runtime/ModelLoadError.h"
#include "Runtime/PassStopped.h"
#include "Runtime/Tokenizer/TokenizerInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace moxly::rt {

struct LoadOptions {
    int threads = 0; // compute threads; 0: the machine's cores
};

enum class LogitPositions {
    Last, // logits of the last position only: shape [1, 1, width]
    All,  // logits of every position: shape [1, n, width]
};

class LanguageModel {
public:
    // Loads a model folder in the hub layout. Throws ModelLoadError with a message for the user.
    static std::shared_ptr<LanguageModel> load(const std::string& folder, const TokenizerLoader& tokenizerLoader,
                                               const LoadOptions& options = {});
    ~LanguageModel();

    const ModelConfig& config() const;
    const std::shared_ptr<TokenizerInterface>& tokenizer() const;
    // The configuration's end-of-sequence ids, then the tokenizer's end-of-sequence token's id.
    const std::vector<int32_t>& eosTokenIds() const;
    int64_t logitsWidth() const;   // logits per position (may exceed the tokenizer's vocabulary)
    int layerCount() const;
    size_t weightBytes() const;    // memory the prepared weights take
    int threads() const;

    KVCache makeCache() const;
    // tokens: Int32, shaped [n] or [1, n], n >= 1. Without a cache the pass starts at position 0
    // and keeps nothing. Errors (a token outside the vocabulary) surface when the result is read;
    // the cache is then left as it was. A pass whose `stop` answers true (asked on the evaluating
    // thread before each layer) ends with PassStopped the same way.
    Array forward(const Array& tokens, KVCache* cache, LogitPositions which = LogitPositions::Last,
                  StopCheck stop = {}) const;
    // The same, evaluated at once: the logits, row after row.
    std::vector<float> forward(const std::vector<int32_t>& tokens, KVCache* cache,
                               LogitPositions which = LogitPositions::Last, StopCheck stop = {}) const;

    struct Impl;

private:
    explicit LanguageModel(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

} // namespace moxly::rt
