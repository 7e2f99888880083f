#pragma once
// Helpers shared by the x86 vector kernels. Included only by the per-instruction-set units, and
// everything here has internal linkage, so each unit gets its own copy built for its own
// instructions (the linker can never pick one unit's copy for another).
#include "Runtime/Kernels/KernelTable.h"

#include <immintrin.h>

#include <cstring>

namespace moxly::rt::kern {
namespace {

inline int64_t minI(int64_t a, int64_t b) { return a < b ? a : b; }

// Weights are streamed once per token; fetching a few blocks ahead keeps more memory reads in
// flight than the hardware prefetcher alone does.
constexpr int kPrefetchAhead = 4096;

// Rows of x kept hot while the tiles of a slice stream past.
constexpr int64_t kRowsPerPass = 64;

template <ScalarType T>
constexpr size_t sizeOf() { return T == ScalarType::F32 ? 4 : 2; }

template <ScalarType T>
inline __m256 load8(const uint8_t* p)
{
    if constexpr (T == ScalarType::F32)
        return _mm256_loadu_ps(reinterpret_cast<const float*>(p));
    else if constexpr (T == ScalarType::F16)
        return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    else
        return _mm256_castsi256_ps(
            _mm256_slli_epi32(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), 16));
}

inline int32_t load4(const int8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Runs Product<T, Q4>::run(w, args...) for the matrix's scale type and code width.
template <template <ScalarType, bool> class Product, class... Args>
void forLayout(const Layout& w, Args... args)
{
    const bool q4 = w.packing == Packing::Q4;
    switch (w.type) {
    case ScalarType::F32:
        return q4 ? Product<ScalarType::F32, true>::run(w, args...) : Product<ScalarType::F32, false>::run(w, args...);
    case ScalarType::F16:
        return q4 ? Product<ScalarType::F16, true>::run(w, args...) : Product<ScalarType::F16, false>::run(w, args...);
    case ScalarType::BF16:
        return q4 ? Product<ScalarType::BF16, true>::run(w, args...) : Product<ScalarType::BF16, false>::run(w, args...);
    }
}

} // namespace
} // namespace moxly::rt::kern
