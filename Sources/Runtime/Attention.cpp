#include "Runtime/Attention.h"

#include "Runtime/Kernels/WeightMatrix.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace moxly::rt {

namespace {

void attendPortable(const float* q, const float* keys, const float* values, int64_t visible, int64_t hd, float* scores,
                    float* out)
{
    float maxScore = -INFINITY;
    for (int64_t j = 0; j < visible; ++j) {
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
    for (int64_t j = 0; j < visible; ++j) {
        scores[j] = std::exp(scores[j] - maxScore);
        sum += scores[j];
    }
    std::fill(out, out + hd, 0.0f);
    for (int64_t j = 0; j < visible; ++j) {
        const float w = scores[j];
        const float* v = values + j * hd;
        for (int64_t d = 0; d < hd; ++d) out[d] += w * v[d];
    }
    const float inv = 1.0f / sum;
    for (int64_t d = 0; d < hd; ++d) out[d] *= inv;
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void attendAvx2(const float* q, const float* keys, const float* values,
                                                    int64_t visible, int64_t hd, float* scores, float* out)
{
    float maxScore = -INFINITY;
    for (int64_t j = 0; j < visible; ++j) {
        const float* k = keys + j * hd;
        __m256 acc = _mm256_setzero_ps();
        for (int64_t d = 0; d < hd; d += 8) acc = _mm256_fmadd_ps(_mm256_loadu_ps(q + d), _mm256_loadu_ps(k + d), acc);
        __m128 s = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
        scores[j] = _mm_cvtss_f32(s);
        maxScore = std::max(maxScore, scores[j]);
    }
    float sum = 0;
    for (int64_t j = 0; j < visible; ++j) {
        scores[j] = std::exp(scores[j] - maxScore);
        sum += scores[j];
    }
    const __m256 inv = _mm256_set1_ps(1.0f / sum);
    // Up to 64 output values per sweep over the values, each in its own register.
    for (int64_t d0 = 0; d0 < hd; d0 += 64) {
        const int vectors = int(std::min<int64_t>(64, hd - d0) / 8);
        __m256 acc[8];
        for (int v = 0; v < 8; ++v) acc[v] = _mm256_setzero_ps();
        for (int64_t j = 0; j < visible; ++j) {
            const __m256 w = _mm256_set1_ps(scores[j]);
            const float* row = values + j * hd + d0;
            for (int v = 0; v < vectors; ++v) acc[v] = _mm256_fmadd_ps(w, _mm256_loadu_ps(row + 8 * v), acc[v]);
        }
        for (int v = 0; v < vectors; ++v) _mm256_storeu_ps(out + d0 + 8 * v, _mm256_mul_ps(acc[v], inv));
    }
}
#endif

} // namespace

void attend(const float* q, const float* keys, const float* values, int64_t visible, int64_t headDim, float* scores,
            float* out)
{
#if defined(__x86_64__)
    if (headDim % 8 == 0 && activeKernelIsa() != KernelIsa::Portable) {
        attendAvx2(q, keys, values, visible, headDim, scores, out);
        return;
    }
#endif
    attendPortable(q, keys, values, visible, headDim, scores, out);
}

} // namespace moxly::rt
