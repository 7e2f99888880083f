#include "Runtime/VectorMath.h"

#include "Runtime/Kernels/WeightMatrix.h"

#include <cmath>

namespace moxly::rt {

namespace {

void swigluPortable(float* gate, const float* up, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        const float g = gate[i];
        gate[i] = (g / (1.0f + std::exp(-g))) * up[i];
    }
}

#if defined(__x86_64__)
MOXLY_AVX2 void swigluAvx2(float* gate, const float* up, int64_t n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 g = _mm256_loadu_ps(gate + i);
        const __m256 e = expAvx2(_mm256_xor_ps(g, sign));
        _mm256_storeu_ps(gate + i, _mm256_mul_ps(_mm256_div_ps(g, _mm256_add_ps(one, e)), _mm256_loadu_ps(up + i)));
    }
    if (i < n) {
        alignas(32) float g[8] = {}, u[8] = {};
        for (int64_t j = i; j < n; ++j) {
            g[j - i] = gate[j];
            u[j - i] = up[j];
        }
        swigluAvx2(g, u, 8);
        for (int64_t j = i; j < n; ++j)
            gate[j] = g[j - i];
    }
}
#endif

} // namespace

void swiglu(float* gate, const float* up, int64_t n)
{
#if defined(__x86_64__)
    if (activeKernelIsa() != KernelIsa::Portable) {
        swigluAvx2(gate, up, n);
        return;
    }
#endif
    swigluPortable(gate, up, n);
}

} // namespace moxly::rt
