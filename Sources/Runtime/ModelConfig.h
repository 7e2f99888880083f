#pragma once
// A model's configuration, read from config.json (and generation_config.json for the
// end-of-sequence ids) and checked before any weight is touched.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moxly::rt {

enum class ModelFamily { Qwen2, Ministral3 };

struct RopeConfig {
    double theta = 1e6;
    bool yarn = false;
    double factor = 1.0;
    int64_t originalMaxPositions = 4096;
    double betaFast = 32.0;
    double betaSlow = 1.0;
    double mscale = 1.0;
    double mscaleAllDim = 0.0;
};

struct QuantSpec {
    int bits = 4;
    int groupSize = 64;
};

struct ModelConfig {
    std::string modelType;            // as written at the top of config.json
    ModelFamily family = ModelFamily::Qwen2;
    int64_t hiddenSize = 0;
    int64_t layers = 0;
    int64_t intermediateSize = 0;
    int64_t heads = 0;
    int64_t kvHeads = 0;
    int64_t headDim = 0;
    int64_t vocabSize = 0;
    double rmsNormEps = 1e-6;
    std::optional<bool> tieWordEmbeddings; // as declared; absent when the file does not say
    RopeConfig rope;
    // Query scaling by position (1 + beta * ln(1 + floor(p / original))); beta 0 turns it off.
    double queryScaleBeta = 0.0;
    int64_t queryScaleOriginal = 1;
    bool attentionBias = false;       // q/k/v projections carry a bias

    // Declared quantisation: the default for every layer and per-module overrides
    // (an absent override value means "not quantised").
    std::optional<QuantSpec> quantization;
    std::map<std::string, std::optional<QuantSpec>> quantOverrides;
    std::map<std::string, std::string> quantOverrideErrors; // module path -> why its entry is unusable

    std::vector<int32_t> eosTokenIds;
    std::optional<int32_t> bosTokenId;

    std::string weightPrefix;         // "model." or "language_model.model."
    std::string headPrefix;           // "lm_head" or "language_model.lm_head"

    // The declared quantisation for a module path: the override if any, else the default.
    // Absent when the configuration declares nothing for it. Throws ModelLoadError when the
    // module's own entry is unusable.
    std::optional<std::optional<QuantSpec>> quantFor(const std::string& modulePath) const;

    // Parses config.json text (and optionally generation_config.json text). Throws ModelLoadError.
    static ModelConfig parse(const std::string& configJson, const std::string& generationConfigJson = {});
    // Reads both files from a model folder. Throws ModelLoadError.
    static ModelConfig load(const std::string& folder);
};

} // namespace moxly::rt
