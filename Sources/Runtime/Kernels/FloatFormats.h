#pragma once
// Conversions between the half-width float formats found in model files and float.
#include <cstddef>
#include <cstdint>

namespace moxly::rt {

enum class ScalarType { F32, F16, BF16 };

size_t scalarSize(ScalarType type);
float halfToFloat(uint16_t bits);
float bfloat16ToFloat(uint16_t bits);
uint16_t floatToHalf(float value);       // round to nearest even; overflow gives infinity
uint16_t floatToBfloat16(float value);   // round to nearest even; NaN stays NaN

// Reads one value of the given type from p (which may be unaligned).
float readScalar(const void* p, ScalarType type);

// Reads count values of the given type from src (which may be unaligned) into dst.
void convertToFloat(const void* src, ScalarType type, int64_t count, float* dst);

} // namespace moxly::rt
