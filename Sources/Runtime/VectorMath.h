#pragma once
// Element-wise helpers shared by the forward pass: the vector exponential and the SwiGLU gate.
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
// Functions built for AVX2 + FMA inside units compiled for the baseline; called only after the
// kernels have found those instructions.
#define MOXLY_AVX2 __attribute__((target("avx2,fma")))
#endif

namespace moxly::rt {

#if defined(__x86_64__)
// e^x for x in [-87, 88] (values outside are clamped): range reduction by powers of two and a degree-6
// polynomial on [-ln 2 / 2, ln 2 / 2]; within two units in the last place of expf.
MOXLY_AVX2 inline __m256 expAvx2(__m256 x)
{
    x = _mm256_max_ps(_mm256_min_ps(x, _mm256_set1_ps(88.0f)), _mm256_set1_ps(-87.0f));
    const __m256 n = _mm256_floor_ps(_mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), r);
    __m256 y = _mm256_set1_ps(1.9875691500e-4f);
    y = _mm256_fmadd_ps(y, r, _mm256_set1_ps(1.3981999507e-3f));
    y = _mm256_fmadd_ps(y, r, _mm256_set1_ps(8.3334519073e-3f));
    y = _mm256_fmadd_ps(y, r, _mm256_set1_ps(4.1665795894e-2f));
    y = _mm256_fmadd_ps(y, r, _mm256_set1_ps(1.6666665459e-1f));
    y = _mm256_fmadd_ps(y, r, _mm256_set1_ps(5.0000001201e-1f));
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(r, r), _mm256_add_ps(r, _mm256_set1_ps(1.0f)));
    const __m256i bits = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(bits));
}

#endif

// gate[i] = silu(gate[i]) * up[i] = gate[i] / (1 + e^-gate[i]) * up[i], for i < n. Each element on
// its own, so the result does not depend on how the work is split.
void swiglu(float* gate, const float* up, int64_t n);

} // namespace moxly::rt
