#pragma once
// Integer sums that stop at the type's limits instead of overflowing.
#include <cstdint>
#include <limits>

namespace moxly {

// a + b, or the largest / smallest int64_t when the exact sum lies beyond it.
inline int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

} // namespace moxly
