#pragma once
// Writes model folders in the hub layout with random weights: config.json,
// generation_config.json, safetensors with MLX affine quantisation (single file or sharded with
// an index) and tokenizer files, either copied from a folder or a small byte-level tokenizer.
// The same seed and shape always give the same files.
#include "Runtime/Kernels/FloatFormats.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace moxly::modelwriter {

struct ModelShape {
    std::string family = "qwen2";   // "qwen2" or "ministral3"
    int64_t hidden = 64;
    int64_t layers = 2;
    int64_t heads = 4;
    int64_t kvHeads = 2;
    int64_t headDim = 0;            // 0: hidden / heads (Ministral writes it explicitly)
    int64_t intermediate = 128;
    int64_t vocab = 0;              // 0: the tokenizer's size rounded up to a multiple of 64
    bool tied = true;
    bool quantizedHead = true;      // an untied head may stay float, as some converters leave it
    int bits = 4;
    int groupSize = 32;
    rt::ScalarType floatType = rt::ScalarType::F16; // scales, biases, norms, linear biases
    int shards = 1;
    uint64_t seed = 1;
    double ropeTheta = 1e6;
    double rmsNormEps = 1e-6;
    // Ministral's YaRN parameters and query scaling
    double yarnFactor = 16.0;
    int64_t originalMaxPositions = 16384;
    double betaFast = 32.0;
    double betaSlow = 1.0;
    double mscale = 1.0;
    double mscaleAllDim = 1.0;
    double queryScaleBeta = 0.1;

    // "qwen2.5-0.5b", "qwen2.5-1.5b", "ministral3-3b", "tiny-qwen2", "tiny-ministral3".
    // Throws std::invalid_argument for other names.
    static ModelShape preset(const std::string& name);
    static std::vector<std::string> presetNames();
};

struct WriteOptions {
    std::string tokenizerFolder;                      // copy its tokenizer files; empty: write a byte-level one
    std::function<void(double fraction)> progress;    // called as tensors are written
};

// Writes the folder (created if needed). Throws std::runtime_error on I/O errors and
// std::invalid_argument on an impossible shape.
void writeModel(const std::string& folder, const ModelShape& shape, const WriteOptions& options = {});

// The tokenizer files of a small byte-level tokenizer for the family: 256 byte tokens, a few
// merges and the family's special tokens. Answers the number of ids it defines.
int64_t writeByteLevelTokenizer(const std::string& folder, const std::string& family);

// MLX affine quantisation of a row-major [rows, cols] matrix.
struct QuantizedMatrix {
    std::vector<uint32_t> packed; // [rows, cols * bits / 32]
    std::vector<float> scales;    // [rows, cols / groupSize], already rounded to `scaleType`
    std::vector<float> biases;
};
QuantizedMatrix quantize(const float* w, int64_t rows, int64_t cols, int bits, int groupSize, rt::ScalarType scaleType);

// A tensor for writeSafetensors: raw little-endian bytes as they go into the file.
struct RawTensor {
    std::string name;
    std::string dtype;            // "U32", "F16", "BF16", "F32", ...
    std::vector<int64_t> shape;
    std::vector<uint8_t> bytes;
};
// Writes a safetensors file with the tensors in order. The header is padded so that the data
// area starts at an odd address, as files without alignment do.
void writeSafetensors(const std::string& path, const std::vector<RawTensor>& tensors);
// Encodes floats in the given scalar type.
std::vector<uint8_t> encodeFloats(const std::vector<float>& values, rt::ScalarType type);
const char* scalarTypeName(rt::ScalarType type);

} // namespace moxly::modelwriter
