#pragma once
// Shared helpers for the runtime tests: tiny model folders written at test time, a plain
// tokenizer for them, and a reference forward pass in plain float loops.
#include "ModelWriter.h"
#include "Runtime/LanguageModel.h"

#include <string>
#include <vector>

namespace moxly::test {

// A tokenizer over the folder's tokenizer.json: one id per byte (no merges), the vocabulary and
// added tokens for the lookups, the end-of-sequence token from tokenizer_config.json.
rt::TokenizerLoader plainTokenizerLoader();

// Writes a model folder for the shape under `folder` and answers its path.
std::string writeTinyModel(const std::string& folder, const modelwriter::ModelShape& shape);

// The reference: weights dequantised to float, then the textbook forward pass over a whole
// sequence without a cache. Answers the logits of every position, row after row.
class ReferenceModel {
public:
    explicit ReferenceModel(const std::string& folder);
    std::vector<float> logits(const std::vector<int32_t>& tokens) const;
    int64_t width() const { return vocab_; }

private:
    struct Linear {
        int64_t out = 0, in = 0;
        std::vector<float> w; // [out][in]
        std::vector<float> bias;
        std::vector<float> apply(const std::vector<float>& x) const;
    };
    struct Layer {
        std::vector<float> inputNorm, postNorm;
        Linear q, k, v, o, gate, up, down;
    };
    Linear load(const void* store, const std::string& path, int64_t out, int64_t in, bool bias) const;

    rt::ModelConfig config_;
    int64_t vocab_ = 0;
    Linear embedding_, head_;
    bool tied_ = true;
    std::vector<Layer> layers_;
    std::vector<float> finalNorm_;
};

} // namespace moxly::test
