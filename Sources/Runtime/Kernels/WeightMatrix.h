#pragma once
// Weights prepared for the matrix kernels, and the products that read them.
//
// A quantised matrix is repacked at load into tiles of 8 output rows: per group the 8 scales and 8
// offsets, then per block of 32 inputs the weights of the 8 rows interleaved 4 inputs at a time, so
// that one vector instruction works on 8 rows at once. Activations are quantised to 8 bits per
// block of 32 once per row of x; integer block sums are exact, and every output element is reduced
// in a fixed order (blocks in order, groups in order), so results do not depend on the batch size,
// on how rows of x are grouped into tiles, or on the number of threads.
#include "Runtime/Kernels/FloatFormats.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace moxly::rt {

class ComputePool;

// A quantised [rows = out, cols = in] matrix in the file layout: packed unsigned integers of `bits`
// bits, element k of a row at bit (k * bits) of the row's little-endian words; one scale and one
// offset per group of `groupSize` consecutive inputs: w = scale * q + offset.
// Pointers may be unaligned (they usually point into a mapped file).
struct QuantizedSource {
    const void* packed;
    const void* scales;
    const void* biases;
    ScalarType scaleType;
    int64_t rows, cols;
    int bits, groupSize;
};

struct FloatSource {
    const void* data;
    ScalarType type;
    int64_t rows, cols;
};

class WeightMatrix {   // a [rows = out, cols = in] weight prepared for the kernels (may be repacked)
public:
    WeightMatrix();
    ~WeightMatrix();
    WeightMatrix(WeightMatrix&&) noexcept;
    WeightMatrix& operator=(WeightMatrix&&) noexcept;

    // Supported: bits 4 or 8, group size 32, 64 or 128, cols a multiple of the group size.
    // Throws std::invalid_argument on anything else (or null pointers, or empty shapes).
    // With a pool, large matrices are prepared on its threads.
    static WeightMatrix fromQuantized(const QuantizedSource&, ComputePool* pool = nullptr);
    static WeightMatrix fromFloat(const FloatSource&, ComputePool* pool = nullptr);

    int64_t rows() const;
    int64_t cols() const;
    size_t bytes() const;         // memory held by the prepared weights
    bool isQuantized() const;
    void row(int64_t r, float* out) const;   // one dequantised row (embedding lookup), cols values

    struct Data;
    const Data& data() const;

private:
    std::unique_ptr<Data> d_;
};

// y[i*rows + r] = sum_k x[i*cols + k] * W[r][k] for i < n. Every output element is computed in an
// order that depends only on W and that row of x: bit-identical whatever n and thread count.
void matmul(const WeightMatrix& w, const float* x, int64_t n, float* y, ComputePool& pool);

// Several matrices that read the same x (query/key/value, gate/up): x is quantised once and all
// products run in one parallel region. Every matrix must have x's column count. Each result is
// bit-identical to a separate matmul().
struct MatmulTarget {
    const WeightMatrix* w;
    float* y;
};
void matmulMany(std::span<const MatmulTarget> targets, const float* x, int64_t n, ComputePool& pool);

// The instruction-set variants of the kernels. The best one the CPU supports is chosen at startup;
// MOXLY_KERNELS=portable|avx2|avx512 in the environment picks another one if the CPU has it.
// Within the active variant each product takes the fastest kernel that gives the same bits: with
// AVX-512 active, single tokens and short runs use the AVX2 products (they stream weights faster),
// longer runs the AVX-512 ones. A variant's quantised product that disagrees with the portable one
// on its first use is not used for that code width (one line on the error stream says so).
enum class KernelIsa { Portable, Avx2, Avx512 };
std::vector<KernelIsa> supportedKernelIsas();   // compiled in and supported by this CPU
bool kernelServes(KernelIsa, int bits);         // the variant's own product passed its check for `bits`
KernelIsa activeKernelIsa();
void setActiveKernelIsa(KernelIsa);             // throws std::invalid_argument when unsupported
const char* kernelName(KernelIsa);
const char* kernelName();                       // of the active variant

// Reads a buffer of `bytes` bytes with all of the pool's threads and returns the best read
// bandwidth over a few passes, in bytes per second.
double measureReadBandwidth(ComputePool& pool, size_t bytes = size_t(256) << 20);

} // namespace moxly::rt
