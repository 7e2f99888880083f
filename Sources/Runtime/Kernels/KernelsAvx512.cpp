// The quantised products for AVX-512 with VNNI: two tiles (16 rows) per 512-bit vector and
// byte dot products that add straight into 32-bit sums. Activation quantisation and the float
// products are the AVX2 ones (every CPU with these instructions has AVX2). Like the AVX2 unit,
// everything here has internal linkage.
#if defined(__x86_64__)
#include "Runtime/Kernels/SimdCommon.h"

#include <vector>
// GCC's own 256-to-512-bit insert helpers trip its uninitialised-value analysis.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#else
#include "Runtime/Kernels/KernelTable.h"
#endif

namespace moxly::rt::kern {

#if defined(__x86_64__)

namespace {

// 8 values from each of two tiles: tile a in lanes 0-7, tile b in lanes 8-15.
template <ScalarType T>
inline __m512 load16(const uint8_t* a, const uint8_t* b)
{
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_zextps256_ps512(load8<T>(a))),
                                               _mm256_castps_pd(load8<T>(b)), 1));
}

inline __m512i loadPair(const uint8_t* a, const uint8_t* b)
{
    return _mm512_inserti64x4(_mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), 1);
}

inline __m512i broadcast4(const int8_t* p)
{
    return _mm512_set1_epi32(load4(p));
}

// Tiles a and b (b may be a again when a stands alone) against NX rows of x starting at i0.
// Per output: for each block in order, acc += blockSum * (scale * dx); at the end of each group,
// acc += shift * (sum of x over the group). Lanes are independent, so an output gets the same
// bits whichever tile it is paired with, and every operation per output is the AVX2 kernel's, in
// its order: the two variants give the same bits, so either can serve any product.
//
// The byte dot product multiplies unsigned by signed bytes, so 8-bit codes are used unsigned (q)
// and the block sum is brought back to the stored signed form exactly: sum (q - 128) x =
// sum q x - 128 sum x, with sum x of each block of x from `xBlockSums` (rows from i0).
template <ScalarType T, bool Q4, int NX>
void quantizedPair(const Layout& w, const uint8_t* tileA, const uint8_t* tileB, const QuantizedRows& x, int64_t i0,
                   const int32_t* xBlockSums, float* y, int64_t rowBase, int validRows)
{
    constexpr size_t ss = sizeOf<T>();
    constexpr int blockBytes = Q4 ? 128 : 256;
    const int64_t groups = w.cols / w.groupSize;
    const int blocksPerGroup = w.groupSize / kBlock;
    const int64_t xBlocks = x.cols / kBlock;
    const __m512i low = _mm512_set1_epi8(0x0F);
    const __m512i flip = _mm512_set1_epi8(char(0x80));
    __m512 acc[NX];
#pragma GCC unroll 8
    for (int i = 0; i < NX; ++i)
        acc[i] = _mm512_setzero_ps();
    for (int64_t g = 0; g < groups; ++g) {
        const uint8_t* groupA = tileA + size_t(g) * w.groupBytes;
        const uint8_t* groupB = tileB + size_t(g) * w.groupBytes;
        const __m512 scale = load16<T>(groupA, groupB);
        const __m512 offset = load16<T>(groupA + kTileRows * ss, groupB + kTileRows * ss);
        const uint8_t* blkA = groupA + 2 * kTileRows * ss;
        const uint8_t* blkB = groupB + 2 * kTileRows * ss;
        float groupSum[NX];
#pragma GCC unroll 8
        for (int i = 0; i < NX; ++i)
            groupSum[i] = 0.0f;
        for (int b = 0; b < blocksPerGroup; ++b, blkA += blockBytes, blkB += blockBytes) {
            const int64_t kb = g * blocksPerGroup + b;
#pragma GCC unroll 8
            for (int line = 0; line < blockBytes; line += 64) {
                _mm_prefetch(reinterpret_cast<const char*>(blkA) + kPrefetchAhead + line, _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(blkB) + kPrefetchAhead + line, _MM_HINT_T0);
            }
            // Code vector c holds each row's inputs 4c..4c+3 as unsigned bytes.
            __m512i codes[8];
            if constexpr (Q4) {
#pragma GCC unroll 8
                for (int j = 0; j < 4; ++j) {
                    const __m512i v = loadPair(blkA + 32 * j, blkB + 32 * j);
                    codes[j] = _mm512_and_si512(v, low);
                    codes[j + 4] = _mm512_and_si512(_mm512_srli_epi16(v, 4), low);
                }
            } else {
                // Stored as (q - 128); flipping the top bit gives q back.
#pragma GCC unroll 8
                for (int c = 0; c < 8; ++c)
                    codes[c] = _mm512_xor_si512(loadPair(blkA + 32 * c, blkB + 32 * c), flip);
            }
#pragma GCC unroll 8
            for (int i = 0; i < NX; ++i) {
                const int8_t* xq = x.q + (i0 + i) * x.cols + kb * kBlock;
                __m512i sums = _mm512_setzero_si512();
#pragma GCC unroll 8
                for (int c = 0; c < 8; ++c)
                    sums = _mm512_dpbusd_epi32(sums, codes[c], broadcast4(xq + 4 * c));
                if constexpr (!Q4)
                    sums = _mm512_sub_epi32(sums, _mm512_set1_epi32(128 * xBlockSums[i * xBlocks + kb]));
                const float xd = x.d[(i0 + i) * xBlocks + kb];
                acc[i] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(sums), _mm512_mul_ps(scale, _mm512_set1_ps(xd)), acc[i]);
                groupSum[i] += x.s[(i0 + i) * xBlocks + kb];
            }
        }
        // 8-bit codes are stored minus 128: add 128 * scale back into the offset.
        const __m512 shift = Q4 ? offset : _mm512_fmadd_ps(scale, _mm512_set1_ps(128.0f), offset);
#pragma GCC unroll 8
        for (int i = 0; i < NX; ++i)
            acc[i] = _mm512_fmadd_ps(shift, _mm512_set1_ps(groupSum[i]), acc[i]);
    }
    const __mmask16 keep = __mmask16((1u << validRows) - 1u);
#pragma GCC unroll 8
    for (int i = 0; i < NX; ++i)
        _mm512_mask_storeu_ps(y + (i0 + i) * w.rows + rowBase, keep, acc[i]);
}

constexpr int kMaxNX = 8;

// The integer sum of each block of quantised x, rows [i0, iEnd), for the 8-bit correction.
void blockSumsOfX(const QuantizedRows& x, int64_t i0, int64_t iEnd, std::vector<int32_t>& out)
{
    const int64_t xBlocks = x.cols / kBlock;
    out.resize(size_t((iEnd - i0) * xBlocks));
    for (int64_t i = i0; i < iEnd; ++i) {
        const int8_t* row = x.q + i * x.cols;
        for (int64_t b = 0; b < xBlocks; ++b) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + b * kBlock));
            // Sign-extend to 16 bits and add pairs into 32-bit lanes, then across the lanes.
            const __m256i lo = _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm256_castsi256_si128(v)), _mm256_set1_epi16(1));
            const __m256i hi = _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm256_extracti128_si256(v, 1)), _mm256_set1_epi16(1));
            const __m256i s8 = _mm256_add_epi32(lo, hi);
            __m128i s4 = _mm_add_epi32(_mm256_castsi256_si128(s8), _mm256_extracti128_si256(s8, 1));
            s4 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, 0x4E));
            s4 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, 0xB1));
            out[size_t((i - i0) * xBlocks + b)] = _mm_cvtsi128_si32(s4);
        }
    }
}

template <ScalarType T, bool Q4>
struct QuantizedProduct {
    static void run(const Layout& w, const QuantizedRows& x, int64_t n, int64_t tileBegin, int64_t tileEnd, float* y)
    {
        thread_local std::vector<int32_t> xBlockSums;
        for (int64_t i0 = 0; i0 < n; i0 += kRowsPerPass) {
            const int64_t iEnd = minI(n, i0 + kRowsPerPass);
            if constexpr (!Q4)
                blockSumsOfX(x, i0, iEnd, xBlockSums);
            const int64_t xBlocks = x.cols / kBlock;
            for (int64_t t = tileBegin; t < tileEnd; t += 2) {
                const uint8_t* tileA = w.base + size_t(t) * w.tileBytes;
                const bool pair = t + 1 < tileEnd;
                const uint8_t* tileB = pair ? tileA + w.tileBytes : tileA;
                const int64_t rowBase = t * kTileRows;
                const int valid = int(minI(pair ? 2 * kTileRows : kTileRows, w.rows - rowBase));
                auto sumsFrom = [&](int64_t i) { return Q4 ? nullptr : xBlockSums.data() + (i - i0) * xBlocks; };
                int64_t i = i0;
                for (; i + kMaxNX <= iEnd; i += kMaxNX)
                    quantizedPair<T, Q4, kMaxNX>(w, tileA, tileB, x, i, sumsFrom(i), y, rowBase, valid);
                for (; i + 4 <= iEnd; i += 4)
                    quantizedPair<T, Q4, 4>(w, tileA, tileB, x, i, sumsFrom(i), y, rowBase, valid);
                for (; i < iEnd; ++i)
                    quantizedPair<T, Q4, 1>(w, tileA, tileB, x, i, sumsFrom(i), y, rowBase, valid);
            }
        }
    }
};

void matmulQuantized(const Layout& w, const QuantizedRows& x, int64_t n, int64_t tileBegin, int64_t tileEnd, float* y)
{
    forLayout<QuantizedProduct>(w, x, n, tileBegin, tileEnd, y);
}

} // namespace

const Table* avx512Table()
{
    static const Table table = [] {
        const Table* avx2 = avx2Table();
        if (!avx2)
            return Table{KernelIsa::Avx512, "avx512", nullptr, nullptr, nullptr, nullptr};
        Table t = *avx2;
        t.isa = KernelIsa::Avx512;
        t.name = "avx512";
        t.matmulQuantized = matmulQuantized;
        return t;
    }();
    return table.quantizeRows ? &table : nullptr;
}

#else

const Table* avx512Table()
{
    return nullptr;
}

#endif

} // namespace moxly::rt::kern
