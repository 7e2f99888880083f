#pragma once
// Internal to the kernels: the prepared weight layout and the table of per-instruction-set kernels.
// Included by the per-ISA translation units, so it holds plain data only (no inline code that the
// linker could merge across units compiled for different instruction sets).
#include "Runtime/Kernels/FloatFormats.h"
#include "Runtime/Kernels/WeightMatrix.h"

#include <cstddef>
#include <cstdint>

namespace moxly::rt {

namespace kern {

constexpr int kTileRows = 8;     // output rows per tile of a quantised matrix
constexpr int kBlock = 32;       // inputs per quantisation block of x (and per weight block)
constexpr int kFloatRows = 4;    // output rows per step of the float kernels

enum class Packing : uint8_t { Q4, Q8, Float };

// Quantised layout, per tile of 8 rows (rows past the end are zero):
//   for each group: 8 scales, 8 offsets (in `type`), then groupSize/32 blocks of
//   Q4: 128 bytes = 4 vectors of 32 bytes; vector j, lane l (bytes 4l..4l+3) holds row l's inputs
//       4j..4j+3 of the block in the low nibbles and inputs 16+4j..16+4j+3 in the high nibbles.
//   Q8: 256 bytes = 8 vectors; vector c, lane l holds row l's inputs 4c..4c+3 as (q - 128), signed.
// Float layout: rows x cols values of `type`, row-major.
struct Layout {
    Packing packing;
    ScalarType type;        // scales/offsets (quantised) or elements (float)
    int64_t rows, cols;
    int bits, groupSize;
    int64_t tiles;          // quantised: ceil(rows / 8)
    size_t groupBytes;      // quantised: bytes per group in a tile
    size_t tileBytes;       // quantised: bytes per tile
    const uint8_t* base;
};

// x rows quantised per block of 32: q[i*cols + k], one scale d and one exact float sum s per block
// at [i*(cols/32) + b]. x = d * q approximately; s is the sum of the unquantised values.
struct QuantizedRows {
    const int8_t* q;
    const float* d;
    const float* s;
    int64_t cols;
};

struct Table {
    KernelIsa isa;
    const char* name;
    void (*quantizeRows)(const float* x, int64_t n, int64_t cols, int8_t* q, float* d, float* s);
    // Tiles [tileBegin, tileEnd) of a quantised matrix for x rows [0, n); y[i*rows + r].
    void (*matmulQuantized)(const Layout& w, const QuantizedRows& x, int64_t n, int64_t tileBegin, int64_t tileEnd,
                            float* y);
    // Rows [rowBegin, rowEnd) of a float matrix for x rows [0, n); y[i*rows + r].
    void (*matmulFloat)(const Layout& w, const float* x, int64_t n, int64_t rowBegin, int64_t rowEnd, float* y);
    // Reads n bytes (n a multiple of 256, p 64-byte aligned) and returns a value depending on all of them.
    uint64_t (*readBytes)(const uint8_t* p, size_t n);
};

const Table& activeTable();      // the variant in use
const Table& portableTable();
const Table* avx2Table();      // null when not compiled in
const Table* avx512Table();    // null when not compiled in

} // namespace kern

struct WeightMatrix::Data {
    kern::Layout layout{};
    uint8_t* storage = nullptr;   // owned
    size_t storageBytes = 0;
};

} // namespace moxly::rt
