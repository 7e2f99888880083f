#pragma once
// Integer arithmetic without overflow or rounding surprises.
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

// part × 100 ÷ max(whole, 1), cut toward zero, in integers (29 of 100 is 29, where the same sum in
// doubles gives 28); not capped at 100, and held within int64_t.
inline int64_t wholePercent(int64_t part, int64_t whole)
{
    const __int128 percent = static_cast<__int128>(part) * 100 / (whole < 1 ? 1 : whole);
    if (percent > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (percent < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(percent);
}

} // namespace moxly
