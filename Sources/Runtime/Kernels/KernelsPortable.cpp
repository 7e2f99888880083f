// The kernels in plain C++: they run on any CPU and define the arithmetic the vector variants
// follow (the same exact integer block sums, the same order of float operations per output).
#include "Runtime/Kernels/KernelTable.h"

#include <cmath>
#include <cstring>

namespace moxly::rt::kern {

namespace {

void quantizeRows(const float* x, int64_t n, int64_t cols, int8_t* q, float* d, float* s)
{
    const int64_t blocks = cols / kBlock;
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t b = 0; b < blocks; ++b) {
            const float* xb = x + i * cols + b * kBlock;
            int8_t* qb = q + i * cols + b * kBlock;
            float amax = 0, sum = 0;
            for (int k = 0; k < kBlock; ++k) {
                amax = std::fmax(amax, std::fabs(xb[k]));
                sum += xb[k];
            }
            const float scale = amax / 127.0f;
            const float inverse = amax > 0 ? 127.0f / amax : 0.0f;
            for (int k = 0; k < kBlock; ++k)
                qb[k] = int8_t(std::nearbyint(xb[k] * inverse));
            d[i * blocks + b] = scale;
            s[i * blocks + b] = sum;
        }
    }
}

void matmulQuantized(const Layout& w, const QuantizedRows& x, int64_t n, int64_t tileBegin, int64_t tileEnd,
                     float* y)
{
    const size_t ss = scalarSize(w.type);
    const int64_t groups = w.cols / w.groupSize;
    const int blocksPerGroup = w.groupSize / kBlock;
    const int64_t xBlocks = w.cols / kBlock;
    const bool q4 = w.packing == Packing::Q4;
    const size_t blockBytes = q4 ? 128 : 256;
    for (int64_t t = tileBegin; t < tileEnd; ++t) {
        const uint8_t* tile = w.base + size_t(t) * w.tileBytes;
        const int validRows = int(std::min<int64_t>(kTileRows, w.rows - t * kTileRows));
        for (int64_t i = 0; i < n; ++i) {
            const int8_t* xq = x.q + i * x.cols;
            const float* xd = x.d + i * xBlocks;
            const float* xs = x.s + i * xBlocks;
            float acc[kTileRows] = {};
            for (int64_t g = 0; g < groups; ++g) {
                const uint8_t* group = tile + size_t(g) * w.groupBytes;
                float scale[kTileRows], offset[kTileRows];
                for (int l = 0; l < kTileRows; ++l) {
                    scale[l] = readScalar(group + l * ss, w.type);
                    offset[l] = readScalar(group + (kTileRows + l) * ss, w.type);
                }
                const uint8_t* blocks = group + 2 * kTileRows * ss;
                float groupSum = 0;
                for (int b = 0; b < blocksPerGroup; ++b) {
                    const int64_t xb = g * blocksPerGroup + b;
                    const int8_t* xv = xq + xb * kBlock;
                    const uint8_t* blk = blocks + size_t(b) * blockBytes;
                    for (int l = 0; l < kTileRows; ++l) {
                        int32_t isum = 0;
                        for (int k = 0; k < kBlock; ++k) {
                            const int c = k / 4, e = k % 4;
                            int wq;
                            if (q4) {
                                const uint8_t byte = blk[(c % 4) * 32 + l * 4 + e];
                                wq = c < 4 ? (byte & 0x0F) : (byte >> 4);
                            } else {
                                wq = int8_t(blk[c * 32 + l * 4 + e]);
                            }
                            isum += wq * int32_t(xv[k]);
                        }
                        acc[l] = acc[l] + float(isum) * (scale[l] * xd[xb]);
                    }
                    groupSum = groupSum + xs[xb];
                }
                for (int l = 0; l < kTileRows; ++l) {
                    const float off = q4 ? offset[l] : scale[l] * 128.0f + offset[l];
                    acc[l] = acc[l] + off * groupSum;
                }
            }
            for (int l = 0; l < validRows; ++l)
                y[i * w.rows + t * kTileRows + l] = acc[l];
        }
    }
}

void matmulFloat(const Layout& w, const float* x, int64_t n, int64_t rowBegin, int64_t rowEnd, float* y)
{
    const size_t es = scalarSize(w.type);
    for (int64_t r = rowBegin; r < rowEnd; ++r) {
        const uint8_t* wr = w.base + size_t(r) * size_t(w.cols) * es;
        for (int64_t i = 0; i < n; ++i) {
            const float* xr = x + i * w.cols;
            float lanes[8] = {};
            for (int64_t k = 0; k < w.cols; ++k)
                lanes[k % 8] = lanes[k % 8] + readScalar(wr + size_t(k) * es, w.type) * xr[k];
            y[i * w.rows + r] = ((lanes[0] + lanes[4]) + (lanes[2] + lanes[6])) + ((lanes[1] + lanes[5]) + (lanes[3] + lanes[7]));
        }
    }
}

uint64_t readBytes(const uint8_t* p, size_t n)
{
    uint64_t acc = 0;
    for (size_t i = 0; i < n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        acc ^= v;
    }
    return acc;
}

const Table kPortable{KernelIsa::Portable, "portable", quantizeRows, matmulQuantized, matmulFloat, readBytes};

} // namespace

const Table& portableTable()
{
    return kPortable;
}

} // namespace moxly::rt::kern
