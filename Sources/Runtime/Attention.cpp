#include "Runtime/Attention.h"

#include "Runtime/Kernels/WeightMatrix.h"
#include "Runtime/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace moxly::rt {

namespace {

AttentionSpan spanPortable(const float* q, const float* keys, const float* values, int64_t count, int64_t hd,
                           float* scores, float* out)
{
    float maxScore = -INFINITY;
    for (int64_t j = 0; j < count; ++j) {
        const float* k = keys + j * hd;
        float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int64_t d = 0;
        for (; d + 8 <= hd; d += 8)
            for (int l = 0; l < 8; ++l) acc[l] += q[d + l] * k[d + l];
        for (; d < hd; ++d) acc[d & 7] += q[d] * k[d];
        scores[j] = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
        maxScore = std::max(maxScore, scores[j]);
    }
    float sum = 0;
    for (int64_t j = 0; j < count; ++j) {
        scores[j] = std::exp(scores[j] - maxScore);
        sum += scores[j];
    }
    std::fill(out, out + hd, 0.0f);
    for (int64_t j = 0; j < count; ++j) {
        const float w = scores[j];
        const float* v = values + j * hd;
        for (int64_t d = 0; d < hd; ++d) out[d] += w * v[d];
    }
    return {maxScore, sum};
}

#if defined(__x86_64__)
MOXLY_AVX2 inline float horizontalSum(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

// scores[j] = e^(scores[j] - maxScore); answers their sum (eight running sums, then the rest).
MOXLY_AVX2 float softmaxWeightsAvx2(float* scores, int64_t visible, float maxScore)
{
    const __m256 m = _mm256_set1_ps(maxScore);
    __m256 acc = _mm256_setzero_ps();
    int64_t j = 0;
    for (; j + 8 <= visible; j += 8) {
        const __m256 e = expAvx2(_mm256_sub_ps(_mm256_loadu_ps(scores + j), m));
        _mm256_storeu_ps(scores + j, e);
        acc = _mm256_add_ps(acc, e);
    }
    float sum = horizontalSum(acc);
    if (j < visible) {
        alignas(32) float tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int64_t t = j; t < visible; ++t) tail[t - j] = scores[t] - maxScore;
        _mm256_store_ps(tail, expAvx2(_mm256_load_ps(tail)));
        for (int64_t t = j; t < visible; ++t) {
            scores[t] = tail[t - j];
            sum += scores[t];
        }
    }
    return sum;
}

// Scores of four keys at a time (independent chains); each key's sum runs over the head
// dimension in the same order as for a lone key.
MOXLY_AVX2 float scoresAvx2(const float* q, const float* keys, int64_t visible, int64_t hd, float* scores)
{
    float maxScore = -INFINITY;
    int64_t j = 0;
    for (; j + 4 <= visible; j += 4) {
        const float* k = keys + j * hd;
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int64_t d = 0; d < hd; d += 8) {
            const __m256 qd = _mm256_loadu_ps(q + d);
            a0 = _mm256_fmadd_ps(qd, _mm256_loadu_ps(k + d), a0);
            a1 = _mm256_fmadd_ps(qd, _mm256_loadu_ps(k + hd + d), a1);
            a2 = _mm256_fmadd_ps(qd, _mm256_loadu_ps(k + 2 * hd + d), a2);
            a3 = _mm256_fmadd_ps(qd, _mm256_loadu_ps(k + 3 * hd + d), a3);
        }
        scores[j] = horizontalSum(a0);
        scores[j + 1] = horizontalSum(a1);
        scores[j + 2] = horizontalSum(a2);
        scores[j + 3] = horizontalSum(a3);
        maxScore = std::max(std::max(maxScore, std::max(scores[j], scores[j + 1])), std::max(scores[j + 2], scores[j + 3]));
    }
    for (; j < visible; ++j) {
        const float* k = keys + j * hd;
        __m256 a0 = _mm256_setzero_ps();
        for (int64_t d = 0; d < hd; d += 8) a0 = _mm256_fmadd_ps(_mm256_loadu_ps(q + d), _mm256_loadu_ps(k + d), a0);
        scores[j] = horizontalSum(a0);
        maxScore = std::max(maxScore, scores[j]);
    }
    return maxScore;
}

// out[0 .. 8 * Vectors) = inv * sum_j weights[j] * values[j][...], values rows `stride` apart.
template <int Vectors>
MOXLY_AVX2 void weightedSumAvx2(const float* weights, const float* values, int64_t visible, int64_t stride, float inv,
                                float* out)
{
    __m256 acc[Vectors];
    for (int v = 0; v < Vectors; ++v) acc[v] = _mm256_setzero_ps();
    for (int64_t j = 0; j < visible; ++j) {
        const __m256 w = _mm256_set1_ps(weights[j]);
        const float* row = values + j * stride;
        for (int v = 0; v < Vectors; ++v) acc[v] = _mm256_fmadd_ps(w, _mm256_loadu_ps(row + 8 * v), acc[v]);
    }
    const __m256 scale = _mm256_set1_ps(inv);
    for (int v = 0; v < Vectors; ++v) _mm256_storeu_ps(out + 8 * v, _mm256_mul_ps(acc[v], scale));
}

MOXLY_AVX2 AttentionSpan spanAvx2(const float* q, const float* keys, const float* values, int64_t count, int64_t hd,
                                  float* scores, float* out)
{
    const float maxScore = scoresAvx2(q, keys, count, hd, scores);
    const float sum = softmaxWeightsAvx2(scores, count, maxScore);
    // Up to 64 outputs per sweep over the values, each in its own register; left unnormalised
    // (times 1, which is exact).
    int64_t d = 0;
    for (; d + 64 <= hd; d += 64) weightedSumAvx2<8>(scores, values + d, count, hd, 1.0f, out + d);
    for (; d + 32 <= hd; d += 32) weightedSumAvx2<4>(scores, values + d, count, hd, 1.0f, out + d);
    for (; d + 16 <= hd; d += 16) weightedSumAvx2<2>(scores, values + d, count, hd, 1.0f, out + d);
    for (; d < hd; d += 8) weightedSumAvx2<1>(scores, values + d, count, hd, 1.0f, out + d);
    return {maxScore, sum};
}

#define MOXLY_AVX512 __attribute__((target("avx2,fma,avx512f")))
// GCC's own 256-to-512-bit insert and broadcast helpers trip its uninitialised-value analysis, and
// passing 256-bit values between functions built for other instructions draws an ABI note.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"

// Two query heads against the same keys: head a in lanes 0-7, head b in lanes 8-15 of each vector,
// every lane running the very operations spanAvx2 runs for its head, in its order, so each head
// gets the bits it gets alone.
MOXLY_AVX512 inline __m512 pairOf(__m256 a, __m256 b)
{
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(a)), _mm256_castps_pd(b), 1));
}

MOXLY_AVX512 inline __m256 lowHalf(__m512 v)
{
    return _mm512_castps512_ps256(v);
}

MOXLY_AVX512 inline __m256 highHalf(__m512 v)
{
    return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
}

MOXLY_AVX512 inline __m512 broadcastRow(const float* p)
{
    return _mm512_castpd_ps(_mm512_broadcast_f64x4(_mm256_castps_pd(_mm256_loadu_ps(p))));
}

// Key j's scores of both heads from their sums, and the running maxima.
MOXLY_AVX512 inline void pairScores(__m512 acc, int64_t j, float* sa, float* sb, float& ma, float& mb)
{
    sa[j] = horizontalSum(lowHalf(acc));
    sb[j] = horizontalSum(highHalf(acc));
    ma = std::max(ma, sa[j]);
    mb = std::max(mb, sb[j]);
}

// Scores of both heads, four keys at a time; answers each head's largest score. The heads' query
// pairs are made once (head dimensions up to kMaxPairedDim; longer ones are paired as they go).
constexpr int64_t kMaxPairedDim = 256;

MOXLY_AVX512 void scoresAvx512Pair(const float* qa, const float* qb, const float* keys, int64_t count, int64_t hd,
                                   float* sa, float* sb, float* maxA, float* maxB)
{
    __m512 pairs[kMaxPairedDim / 8];
    const bool kept = hd <= kMaxPairedDim;
    if (kept)
        for (int64_t d = 0; d < hd; d += 8)
            pairs[d / 8] = pairOf(_mm256_loadu_ps(qa + d), _mm256_loadu_ps(qb + d));
    auto queryAt = [&](int64_t d) MOXLY_AVX512 {
        return kept ? pairs[d / 8] : pairOf(_mm256_loadu_ps(qa + d), _mm256_loadu_ps(qb + d));
    };
    float ma = -INFINITY, mb = -INFINITY;
    int64_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const float* k = keys + j * hd;
        __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int64_t d = 0; d < hd; d += 8) {
            const __m512 qd = queryAt(d);
            a0 = _mm512_fmadd_ps(qd, broadcastRow(k + d), a0);
            a1 = _mm512_fmadd_ps(qd, broadcastRow(k + hd + d), a1);
            a2 = _mm512_fmadd_ps(qd, broadcastRow(k + 2 * hd + d), a2);
            a3 = _mm512_fmadd_ps(qd, broadcastRow(k + 3 * hd + d), a3);
        }
        pairScores(a0, j, sa, sb, ma, mb);
        pairScores(a1, j + 1, sa, sb, ma, mb);
        pairScores(a2, j + 2, sa, sb, ma, mb);
        pairScores(a3, j + 3, sa, sb, ma, mb);
    }
    for (; j < count; ++j) {
        const float* k = keys + j * hd;
        __m512 a0 = _mm512_setzero_ps();
        for (int64_t d = 0; d < hd; d += 8)
            a0 = _mm512_fmadd_ps(queryAt(d), broadcastRow(k + d), a0);
        pairScores(a0, j, sa, sb, ma, mb);
    }
    *maxA = ma;
    *maxB = mb;
}

// outA/outB[0 .. 8 * Vectors) = sum_j weights[j] * values[j][...] for each head, unnormalised.
template <int Vectors>
MOXLY_AVX512 void weightedSumAvx512Pair(const float* wa, const float* wb, const float* values, int64_t count,
                                        int64_t stride, float* outA, float* outB)
{
    __m512 acc[Vectors];
    for (int v = 0; v < Vectors; ++v) acc[v] = _mm512_setzero_ps();
    for (int64_t j = 0; j < count; ++j) {
        const __m512 w = pairOf(_mm256_set1_ps(wa[j]), _mm256_set1_ps(wb[j]));
        const float* row = values + j * stride;
        for (int v = 0; v < Vectors; ++v) acc[v] = _mm512_fmadd_ps(w, broadcastRow(row + 8 * v), acc[v]);
    }
    for (int v = 0; v < Vectors; ++v) {
        _mm256_storeu_ps(outA + 8 * v, lowHalf(acc[v]));
        _mm256_storeu_ps(outB + 8 * v, highHalf(acc[v]));
    }
}

MOXLY_AVX512 void spanAvx512Pair(const float* qa, const float* qb, const float* keys, const float* values,
                                 int64_t count, int64_t hd, float* sa, float* sb, float* outA, float* outB,
                                 AttentionSpan* ra, AttentionSpan* rb)
{
    float maxA, maxB;
    scoresAvx512Pair(qa, qb, keys, count, hd, sa, sb, &maxA, &maxB);
    const float sumA = softmaxWeightsAvx2(sa, count, maxA);
    const float sumB = softmaxWeightsAvx2(sb, count, maxB);
    int64_t d = 0;
    for (; d + 64 <= hd; d += 64) weightedSumAvx512Pair<8>(sa, sb, values + d, count, hd, outA + d, outB + d);
    for (; d + 32 <= hd; d += 32) weightedSumAvx512Pair<4>(sa, sb, values + d, count, hd, outA + d, outB + d);
    for (; d + 16 <= hd; d += 16) weightedSumAvx512Pair<2>(sa, sb, values + d, count, hd, outA + d, outB + d);
    for (; d < hd; d += 8) weightedSumAvx512Pair<1>(sa, sb, values + d, count, hd, outA + d, outB + d);
    *ra = {maxA, sumA};
    *rb = {maxB, sumB};
}
#pragma GCC diagnostic pop
#endif

} // namespace

int64_t attentionSpans(int64_t visible)
{
    return (visible + kAttentionSpan - 1) / kAttentionSpan;
}

AttentionSpan attendSpan(const float* q, const float* keys, const float* values, int64_t span, int64_t visible,
                         int64_t headDim, float* scores, float* out)
{
    const int64_t first = span * kAttentionSpan;
    const int64_t count = std::min(kAttentionSpan, visible - first);
    keys += first * headDim;
    values += first * headDim;
#if defined(__x86_64__)
    if (headDim % 8 == 0 && activeKernelIsa() != KernelIsa::Portable)
        return spanAvx2(q, keys, values, count, headDim, scores, out);
#endif
    return spanPortable(q, keys, values, count, headDim, scores, out);
}

void attendSpanPair(const HeadPair& heads, const float* keys, const float* values, int64_t span, int64_t visible,
                    int64_t headDim, AttentionSpan results[2])
{
#if defined(__x86_64__)
    if (heads.q[1] && headDim % 8 == 0 && activeKernelIsa() == KernelIsa::Avx512) {
        const int64_t first = span * kAttentionSpan;
        const int64_t count = std::min(kAttentionSpan, visible - first);
        spanAvx512Pair(heads.q[0], heads.q[1], keys + first * headDim, values + first * headDim, count, headDim,
                       heads.scores[0], heads.scores[1], heads.out[0], heads.out[1], &results[0], &results[1]);
        return;
    }
#endif
    for (int h = 0; h < 2 && heads.q[h]; ++h)
        results[h] = attendSpan(heads.q[h], keys, values, span, visible, headDim, heads.scores[h], heads.out[h]);
}

void combineSpans(const AttentionSpan* spans, const float* partial, int64_t count, int64_t headDim, float* out)
{
    float maxScore = -INFINITY;
    for (int64_t c = 0; c < count; ++c)
        maxScore = std::max(maxScore, spans[c].max);
    float sum = 0;
    std::fill(out, out + headDim, 0.0f);
    for (int64_t c = 0; c < count; ++c) {
        const float w = std::exp(spans[c].max - maxScore);   // exactly 1 for the span holding the maximum
        sum += w * spans[c].sum;
        const float* o = partial + c * headDim;
        for (int64_t d = 0; d < headDim; ++d) out[d] += w * o[d];
    }
    const float inv = 1.0f / sum;
    for (int64_t d = 0; d < headDim; ++d) out[d] *= inv;
}

void attendPair(const HeadPair& heads, const float* keys, const float* values, int64_t visible, int64_t headDim)
{
    const int64_t count = attentionSpans(visible);
    thread_local std::vector<AttentionSpan> spans;
    thread_local std::vector<float> partial;
    spans.resize(size_t(2 * count));
    partial.resize(size_t(2 * count * headDim));
    for (int64_t c = 0; c < count; ++c) {
        HeadPair part = heads;
        part.out[0] = partial.data() + c * headDim;
        part.out[1] = partial.data() + (count + c) * headDim;
        AttentionSpan results[2];
        attendSpanPair(part, keys, values, c, visible, headDim, results);
        spans[size_t(c)] = results[0];
        spans[size_t(count + c)] = results[1];
    }
    for (int h = 0; h < 2 && heads.q[h]; ++h)
        combineSpans(spans.data() + h * count, partial.data() + h * count * headDim, count, headDim, heads.out[h]);
}

void attend(const float* q, const float* keys, const float* values, int64_t visible, int64_t headDim, float* scores,
            float* out)
{
    attendPair(HeadPair{{q, nullptr}, {scores, nullptr}, {out, nullptr}}, keys, values, visible, headDim);
}

} // namespace moxly::rt
