#pragma once
// The decoder stack shared by both model families: weights prepared for the kernels and the
// forward pass over a key-value cache. Every value a position produces depends only on the
// tokens up to it, never on how the tokens were split into passes.
#include "Runtime/KVCache.h"
#include "Runtime/PassStopped.h"
#include "Runtime/Kernels/WeightMatrix.h"
#include "Runtime/ModelConfig.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace moxly::rt {

class ComputePool;
class TensorStore;

class Transformer {
public:
    // Prepares every weight (on the pool's threads) into memory of its own, so the files may be
    // closed afterwards; throws ModelLoadError for missing tensors or wrong shapes.
    Transformer(const ModelConfig& config, const TensorStore& tensors, ComputePool& pool);
    ~Transformer();
    Transformer(const Transformer&) = delete;
    Transformer& operator=(const Transformer&) = delete;

    int64_t logitsWidth() const;
    size_t weightBytes() const { return weightBytes_; }
    KVCache makeCache() const;

    // Feeds n tokens at the cache's stored positions and writes the logits of the last position
    // (or of every position) to `logits`. Throws std::out_of_range for a token outside the vocabulary,
    // before the cache changes, and PassStopped when `stop` answers true before a layer (the
    // positions it wrote are past the stored ones, so the cache is as it was).
    void forward(const int32_t* tokens, int64_t n, KVCache::State& cache, bool allPositions, float* logits,
                 ComputePool& pool, const StopCheck& stop = {}) const;

private:
    struct Layer {
        std::vector<float> inputNorm, postNorm;
        WeightMatrix q, k, v, o, gate, up, down;
        std::vector<float> qBias, kBias, vBias; // empty without biases
    };

    WeightMatrix loadLinear(const TensorStore& tensors, const std::string& path, int64_t out, int64_t in,
                            ComputePool& pool);
    std::vector<float> loadVector(const TensorStore& tensors, const std::string& name, int64_t size);

    ModelConfig config_;
    WeightMatrix embedding_;
    std::optional<WeightMatrix> head_; // absent when the head is the embedding
    std::vector<Layer> layers_;
    std::vector<float> finalNorm_;
    std::vector<float> invFreq_;       // rotary frequencies, headDim / 2 of them
    float ropeScale_ = 1.0f;
    // Query heads in pairs that read the same key-value head; the second is -1 for a lone head.
    std::vector<std::pair<int64_t, int64_t>> headPairs_;           // YaRN's attention factor, applied to q and k before rotation
    size_t weightBytes_ = 0;
};

} // namespace moxly::rt
