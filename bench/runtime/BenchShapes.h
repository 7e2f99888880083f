#pragma once
// The model shapes the runtime benchmark measures.
#include <cstdint>
#include <string>

namespace moxly::bench {

struct ModelShape {
    std::string name;
    int layers;
    int64_t hidden, heads, kvHeads, ffn, vocab;
    int64_t headDim() const { return hidden / heads; }
    int64_t kvWidth() const { return kvHeads * headDim(); }
};

inline const ModelShape kQwen05{"0.5b", 24, 896, 14, 2, 4864, 151936};
inline const ModelShape kQwen15{"1.5b", 28, 1536, 12, 2, 8960, 151936};

// Prints one figure as `RESULT name=value`.
void result(const std::string& name, double value);

struct KernelFigures {
    double weightBytesPerToken = 0;
};

// Matrix products alone on random weights of the shape: decode and prompt-processing rates.
KernelFigures runKernelBench(const ModelShape& shape, int threads, bool verbose);

// The whole runtime on a random-weight model folder of the shape: load, prompt, decode, keystroke.
// `bandwidth` (bytes per second, measured by the same run) gives decoding's share of its bound.
void runModelBench(const ModelShape& shape, int threads, bool verbose, double bandwidth);

} // namespace moxly::bench
