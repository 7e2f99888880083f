// The kernels for AVX2 + FMA + F16C. Compiled with those instructions enabled and only called
// when the CPU has them; everything here stays in this unit (anonymous namespace, no shared
// templates) so no code built for AVX2 can be picked for the other variants.
#if defined(__x86_64__)
#include "Runtime/Kernels/SimdCommon.h"
#else
#include "Runtime/Kernels/KernelTable.h"
#endif

namespace moxly::rt::kern {

#if defined(__x86_64__)

namespace {


// ((v0+v4)+(v2+v6)) + ((v1+v5)+(v3+v7)): the same order as the portable kernels.
inline float hsum(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

inline float hmax(__m256 v)
{
    __m128 s = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_max_ps(s, _mm_movehl_ps(s, s));
    s = _mm_max_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

inline __m256i broadcast4(const int8_t* p)
{
    return _mm256_set1_epi32(load4(p));
}

// ---- activations ---------------------------------------------------------------------------

void quantizeRows(const float* x, int64_t n, int64_t cols, int8_t* q, float* d, float* s)
{
    const int64_t blocks = cols / kBlock;
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t b = 0; b < blocks; ++b) {
            const float* xb = x + i * cols + b * kBlock;
            const __m256 v0 = _mm256_loadu_ps(xb), v1 = _mm256_loadu_ps(xb + 8);
            const __m256 v2 = _mm256_loadu_ps(xb + 16), v3 = _mm256_loadu_ps(xb + 24);
            const __m256 m = _mm256_max_ps(_mm256_max_ps(_mm256_andnot_ps(signBit, v0), _mm256_andnot_ps(signBit, v1)),
                                           _mm256_max_ps(_mm256_andnot_ps(signBit, v2), _mm256_andnot_ps(signBit, v3)));
            const float amax = hmax(m);
            const float sum = hsum(_mm256_add_ps(_mm256_add_ps(v0, v1), _mm256_add_ps(v2, v3)));
            const float inverse = amax > 0 ? 127.0f / amax : 0.0f;
            const __m256 iv = _mm256_set1_ps(inverse);
            const __m256i q0 = _mm256_cvtps_epi32(_mm256_mul_ps(v0, iv));
            const __m256i q1 = _mm256_cvtps_epi32(_mm256_mul_ps(v1, iv));
            const __m256i q2 = _mm256_cvtps_epi32(_mm256_mul_ps(v2, iv));
            const __m256i q3 = _mm256_cvtps_epi32(_mm256_mul_ps(v3, iv));
            const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + i * cols + b * kBlock),
                                _mm256_permutevar8x32_epi32(packed, order));
            d[i * blocks + b] = amax / 127.0f;
            s[i * blocks + b] = sum;
        }
    }
}

// ---- quantised products --------------------------------------------------------------------

inline void storeTile(float* dst, __m256 v, int validRows)
{
    if (validRows == kTileRows) {
        _mm256_storeu_ps(dst, v);
    } else {
        alignas(32) float tmp[8];
        _mm256_store_ps(tmp, v);
        for (int l = 0; l < validRows; ++l)
            dst[l] = tmp[l];
    }
}

// Exact integer sums of one 4-bit block for the 8 rows of a tile against NX rows of x. Each code
// vector is unpacked once and used for all NX rows; 8 products of at most 2*15*127 each stay within
// 16 bits, so the order of the 16-bit additions does not change the result.
template <int NX>
inline void dotQ4(const uint8_t* blk, const int8_t* const xq[], __m256i sums[])
{
    const __m256i low = _mm256_set1_epi8(0x0F);
    __m256i p[NX];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        // Vector j: low nibbles hold each row's inputs 4j..4j+3, high nibbles 16+4j..16+4j+3.
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk + 32 * j));
        const __m256i lo = _mm256_and_si256(v, low);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
#pragma GCC unroll 4
        for (int i = 0; i < NX; ++i) {
            const __m256i t = _mm256_add_epi16(_mm256_maddubs_epi16(lo, broadcast4(xq[i] + 4 * j)),
                                               _mm256_maddubs_epi16(hi, broadcast4(xq[i] + 16 + 4 * j)));
            p[i] = j == 0 ? t : _mm256_add_epi16(p[i], t);
            // Keeps the compiler from hoisting every row's products ahead of the sums, which needs
            // more registers than there are.
            __asm__ volatile("" : "+x"(p[i]));
        }
    }
#pragma GCC unroll 4
    for (int i = 0; i < NX; ++i)
        sums[i] = _mm256_madd_epi16(p[i], _mm256_set1_epi16(1));
}

template <int NX>
inline void dotQ8(const uint8_t* blk, const int8_t* const xq[], __m256i sums[])
{
#pragma GCC unroll 4
    for (int i = 0; i < NX; ++i)
        sums[i] = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
        // Signed codes times signed inputs: |w| times x with w's sign, at most 2*128*127.
        const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk + 32 * c));
        const __m256i wa = _mm256_sign_epi8(wv, wv);
#pragma GCC unroll 4
        for (int i = 0; i < NX; ++i) {
            const __m256i p = _mm256_maddubs_epi16(wa, _mm256_sign_epi8(broadcast4(xq[i] + 4 * c), wv));
            sums[i] = _mm256_add_epi32(sums[i], _mm256_madd_epi16(p, _mm256_set1_epi16(1)));
        }
    }
}

// The exact sums of block kb of rows 0..NX-1 of x, one per lane (zero past NX).
template <int NX>
inline __m128 blockSums(const float* const xs[], int64_t kb)
{
    float v[4] = {};
#pragma GCC unroll 4
    for (int i = 0; i < NX; ++i)
        v[i] = xs[i][kb];
    return _mm_setr_ps(v[0], v[1], v[2], v[3]);
}

// One tile of 8 rows against NX rows of x starting at i0. Per output: for each block in order,
// acc += blockSum * (scale * dx); at the end of each group, acc += offset * (sum of x over the group).
// Every NX runs the same operations per output, so results do not depend on how rows are grouped.
template <ScalarType T, bool Q4, int NX>
void quantizedTile(const Layout& w, const uint8_t* tile, const QuantizedRows& x, int64_t i0, float* y,
                   int64_t rowBase, int validRows)
{
    constexpr size_t ss = sizeOf<T>();
    constexpr int blockBytes = Q4 ? 128 : 256;
    const int64_t groups = w.cols / w.groupSize;
    const int blocksPerGroup = w.groupSize / kBlock;
    const int64_t xBlocks = x.cols / kBlock;
    const int8_t* xq[NX];
    const float* xd[NX];
    const float* xs[NX];
    __m256 acc[NX];
#pragma GCC unroll 4
    for (int i = 0; i < NX; ++i) {
        xq[i] = x.q + (i0 + i) * x.cols;
        xd[i] = x.d + (i0 + i) * xBlocks;
        xs[i] = x.s + (i0 + i) * xBlocks;
        acc[i] = _mm256_setzero_ps();
    }
    for (int64_t g = 0; g < groups; ++g) {
        const uint8_t* group = tile + size_t(g) * w.groupBytes;
        const __m256 scale = load8<T>(group);
        const uint8_t* blk = group + 2 * kTileRows * ss;
        const int64_t kb0 = g * blocksPerGroup;
        // Lane i: the sum of row i of x over the group, added block by block.
        __m128 groupSum = _mm_setzero_ps();
        for (int b = 0; b < blocksPerGroup; ++b, blk += blockBytes) {
            const int64_t kb = kb0 + b;
#pragma GCC unroll 4
            for (int line = 0; line < blockBytes; line += 64)
                _mm_prefetch(reinterpret_cast<const char*>(blk) + kPrefetchAhead + line, _MM_HINT_T0);
            const int8_t* xb[NX];
#pragma GCC unroll 4
            for (int i = 0; i < NX; ++i)
                xb[i] = xq[i] + kb * kBlock;
            __m256i sums[NX];
            if constexpr (Q4)
                dotQ4<NX>(blk, xb, sums);
            else
                dotQ8<NX>(blk, xb, sums);
#pragma GCC unroll 4
            for (int i = 0; i < NX; ++i) {
                acc[i] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(sums[i]), _mm256_mul_ps(scale, _mm256_set1_ps(xd[i][kb])),
                                         acc[i]);
            }
            groupSum = _mm_add_ps(groupSum, blockSums<NX>(xs, kb));
        }
        // 8-bit codes are stored minus 128: add 128 * scale back into the offset.
        const __m256 offset = load8<T>(group + kTileRows * ss);
        const __m256 shift = Q4 ? offset : _mm256_fmadd_ps(scale, _mm256_set1_ps(128.0f), offset);
        alignas(16) float sums[4];
        _mm_store_ps(sums, groupSum);
#pragma GCC unroll 4
        for (int i = 0; i < NX; ++i)
            acc[i] = _mm256_fmadd_ps(shift, _mm256_set1_ps(sums[i]), acc[i]);
    }
#pragma GCC unroll 4
    for (int i = 0; i < NX; ++i)
        storeTile(y + (i0 + i) * w.rows + rowBase, acc[i], validRows);
}

// One tile against a single row of x (a decoded token): the operations of quantizedTile<.., 1> per
// output in the same order, with the blocks of a group unrolled and the group's sum of x kept in a
// scalar, which decodes about twice as fast from cache.
template <ScalarType T, bool Q4, int BlocksPerGroup>
void singleRowTile(const Layout& w, const uint8_t* tile, const QuantizedRows& x, int64_t i0, float* y,
                   int64_t rowBase, int validRows)
{
    constexpr size_t ss = sizeOf<T>();
    constexpr int blockBytes = Q4 ? 128 : 256;
    const int64_t groups = w.cols / w.groupSize;
    const int64_t xBlocks = x.cols / kBlock;
    const int8_t* const xq = x.q + i0 * x.cols;
    const float* const xd = x.d + i0 * xBlocks;
    const float* const xs = x.s + i0 * xBlocks;
    __m256 acc = _mm256_setzero_ps();
    for (int64_t g = 0; g < groups; ++g) {
        const uint8_t* group = tile + size_t(g) * w.groupBytes;
        const __m256 scale = load8<T>(group);
        const uint8_t* blk = group + 2 * kTileRows * ss;
        const int64_t kb0 = g * BlocksPerGroup;
        float groupSum = 0.0f;
#pragma GCC unroll 4
        for (int b = 0; b < BlocksPerGroup; ++b) {
            const int64_t kb = kb0 + b;
            const uint8_t* block = blk + b * blockBytes;
#pragma GCC unroll 4
            for (int line = 0; line < blockBytes; line += 64)
                _mm_prefetch(reinterpret_cast<const char*>(block) + kPrefetchAhead + line, _MM_HINT_T0);
            const int8_t* const xb[1] = {xq + kb * kBlock};
            __m256i sums[1];
            if constexpr (Q4)
                dotQ4<1>(block, xb, sums);
            else
                dotQ8<1>(block, xb, sums);
            acc = _mm256_fmadd_ps(_mm256_cvtepi32_ps(sums[0]), _mm256_mul_ps(scale, _mm256_set1_ps(xd[kb])), acc);
            groupSum = groupSum + xs[kb];
        }
        const __m256 offset = load8<T>(group + kTileRows * ss);
        const __m256 shift = Q4 ? offset : _mm256_fmadd_ps(scale, _mm256_set1_ps(128.0f), offset);
        acc = _mm256_fmadd_ps(shift, _mm256_set1_ps(groupSum), acc);
    }
    storeTile(y + i0 * w.rows + rowBase, acc, validRows);
}

template <ScalarType T, bool Q4>
void singleRow(const Layout& w, const uint8_t* tile, const QuantizedRows& x, int64_t i0, float* y, int64_t rowBase,
               int validRows)
{
    switch (w.groupSize / kBlock) {
    case 1: return singleRowTile<T, Q4, 1>(w, tile, x, i0, y, rowBase, validRows);
    case 2: return singleRowTile<T, Q4, 2>(w, tile, x, i0, y, rowBase, validRows);
    default: return singleRowTile<T, Q4, 4>(w, tile, x, i0, y, rowBase, validRows);
    }
}

constexpr int kMaxNX = 4;

template <ScalarType T, bool Q4>
struct QuantizedProduct {
    static void run(const Layout& w, const QuantizedRows& x, int64_t n, int64_t tileBegin, int64_t tileEnd, float* y)
    {
        for (int64_t i0 = 0; i0 < n; i0 += kRowsPerPass) {
            const int64_t iEnd = minI(n, i0 + kRowsPerPass);
            for (int64_t t = tileBegin; t < tileEnd; ++t) {
                const uint8_t* tile = w.base + size_t(t) * w.tileBytes;
                const int64_t rowBase = t * kTileRows;
                const int valid = int(minI(kTileRows, w.rows - rowBase));
                int64_t i = i0;
                for (; i + kMaxNX <= iEnd; i += kMaxNX)
                    quantizedTile<T, Q4, kMaxNX>(w, tile, x, i, y, rowBase, valid);
                switch (iEnd - i) {
                case 3: quantizedTile<T, Q4, 3>(w, tile, x, i, y, rowBase, valid); break;
                case 2: quantizedTile<T, Q4, 2>(w, tile, x, i, y, rowBase, valid); break;
                case 1: singleRow<T, Q4>(w, tile, x, i, y, rowBase, valid); break;
                default: break;
                }
            }
        }
    }
};

void matmulQuantized(const Layout& w, const QuantizedRows& x, int64_t n, int64_t tileBegin, int64_t tileEnd, float* y)
{
    forLayout<QuantizedProduct>(w, x, n, tileBegin, tileEnd, y);
}

// ---- float products ------------------------------------------------------------------------

// NR rows of W against NX rows of x; each output is one 8-lane accumulator over the inputs in
// order, the last partial step zero-padded, then reduced in a fixed order.
template <ScalarType T, int NR, int NX>
void floatTile(const Layout& w, const float* x, int64_t r0, int64_t i0, float* y)
{
    constexpr size_t es = sizeOf<T>();
    const int64_t cols = w.cols;
    const uint8_t* wr[NR];
    #pragma GCC unroll 4
    for (int r = 0; r < NR; ++r)
        wr[r] = w.base + size_t(r0 + r) * size_t(cols) * es;
    const float* xr[NX];
    #pragma GCC unroll 4
    for (int i = 0; i < NX; ++i)
        xr[i] = x + (i0 + i) * cols;
    __m256 acc[NR][NX];
    #pragma GCC unroll 4
    for (int r = 0; r < NR; ++r)
        #pragma GCC unroll 4
        for (int i = 0; i < NX; ++i)
            acc[r][i] = _mm256_setzero_ps();
    int64_t k = 0;
    for (; k + 8 <= cols; k += 8) {
        __m256 xv[NX];
        #pragma GCC unroll 4
        for (int i = 0; i < NX; ++i)
            xv[i] = _mm256_loadu_ps(xr[i] + k);
        #pragma GCC unroll 4
        for (int r = 0; r < NR; ++r) {
            const __m256 wv = load8<T>(wr[r] + size_t(k) * es);
            #pragma GCC unroll 4
            for (int i = 0; i < NX; ++i)
                acc[r][i] = _mm256_fmadd_ps(wv, xv[i], acc[r][i]);
        }
    }
    if (k < cols) {
        const int64_t rest = cols - k;
        __m256 xv[NX];
        #pragma GCC unroll 4
        for (int i = 0; i < NX; ++i) {
            alignas(32) float tail[8] = {};
            std::memcpy(tail, xr[i] + k, size_t(rest) * 4);
            xv[i] = _mm256_load_ps(tail);
        }
        #pragma GCC unroll 4
        for (int r = 0; r < NR; ++r) {
            alignas(32) uint8_t tail[32] = {};
            std::memcpy(tail, wr[r] + size_t(k) * es, size_t(rest) * es);
            const __m256 wv = load8<T>(tail);
            #pragma GCC unroll 4
            for (int i = 0; i < NX; ++i)
                acc[r][i] = _mm256_fmadd_ps(wv, xv[i], acc[r][i]);
        }
    }
    #pragma GCC unroll 4
    for (int r = 0; r < NR; ++r)
        #pragma GCC unroll 4
        for (int i = 0; i < NX; ++i)
            y[(i0 + i) * w.rows + r0 + r] = hsum(acc[r][i]);
}

template <ScalarType T>
void matmulFloatT(const Layout& w, const float* x, int64_t n, int64_t rowBegin, int64_t rowEnd, float* y)
{
    for (int64_t i = 0; i < n;) {
        const bool pair = i + 2 <= n;
        int64_t r = rowBegin;
        for (; r + kFloatRows <= rowEnd; r += kFloatRows) {
            if (pair)
                floatTile<T, kFloatRows, 2>(w, x, r, i, y);
            else
                floatTile<T, kFloatRows, 1>(w, x, r, i, y);
        }
        for (; r < rowEnd; ++r) {
            if (pair)
                floatTile<T, 1, 2>(w, x, r, i, y);
            else
                floatTile<T, 1, 1>(w, x, r, i, y);
        }
        i += pair ? 2 : 1;
    }
}

void matmulFloat(const Layout& w, const float* x, int64_t n, int64_t rowBegin, int64_t rowEnd, float* y)
{
    switch (w.type) {
    case ScalarType::F32: return matmulFloatT<ScalarType::F32>(w, x, n, rowBegin, rowEnd, y);
    case ScalarType::F16: return matmulFloatT<ScalarType::F16>(w, x, n, rowBegin, rowEnd, y);
    case ScalarType::BF16: return matmulFloatT<ScalarType::BF16>(w, x, n, rowBegin, rowEnd, y);
    }
}

uint64_t readBytes(const uint8_t* p, size_t n)
{
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    for (size_t i = 0; i < n; i += 128) {
        a = _mm256_xor_si256(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i)));
        b = _mm256_xor_si256(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 32)));
        c = _mm256_xor_si256(c, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 64)));
        d = _mm256_xor_si256(d, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 96)));
    }
    const __m256i all = _mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
    return uint64_t(_mm256_extract_epi64(all, 0) ^ _mm256_extract_epi64(all, 1) ^ _mm256_extract_epi64(all, 2)
                    ^ _mm256_extract_epi64(all, 3));
}

const Table kAvx2{KernelIsa::Avx2, "avx2", quantizeRows, matmulQuantized, matmulFloat, readBytes};

} // namespace

const Table* avx2Table()
{
    return &kAvx2;
}

#else

const Table* avx2Table()
{
    return nullptr;
}

#endif

} // namespace moxly::rt::kern
