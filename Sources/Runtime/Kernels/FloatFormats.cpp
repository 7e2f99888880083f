#include "Runtime/Kernels/FloatFormats.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace moxly::rt {

size_t scalarSize(ScalarType type)
{
    return type == ScalarType::F32 ? 4 : 2;
}

float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    const uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: exact in float.
        const float magnitude = std::ldexp(float(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    return std::bit_cast<float>(bits);
}

float bfloat16ToFloat(uint16_t b)
{
    return std::bit_cast<float>(uint32_t(b) << 16);
}

uint16_t floatToHalf(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t absBits = bits & 0x7FFFFFFFu;
    if (absBits >= 0x7F800000u) // inf or NaN
        return sign | 0x7C00u | (absBits > 0x7F800000u ? 0x200u : 0u);
    const float magnitude = std::bit_cast<float>(absBits);
    if (magnitude >= 65520.0f)
        return sign | 0x7C00u;
    if (magnitude < 6.103515625e-05f) {
        // Subnormal half: multiples of 2^-24, rounded to nearest even by the float unit.
        const float scaled = magnitude * 16777216.0f;
        return sign | uint16_t(std::nearbyint(scaled));
    }
    // Normal: round the 23-bit mantissa to 10 bits, nearest even; a carry bumps the exponent.
    uint32_t rounded = absBits + 0xFFFu + ((absBits >> 13) & 1u);
    rounded >>= 13;
    return sign | uint16_t(rounded - (112u << 10));
}

uint16_t floatToBfloat16(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if ((bits & 0x7FFFFFFFu) > 0x7F800000u)
        return uint16_t((bits >> 16) | 0x40u);
    return uint16_t((bits + 0x7FFFu + ((bits >> 16) & 1u)) >> 16);
}

float readScalar(const void* p, ScalarType type)
{
    if (type == ScalarType::F32) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    uint16_t h;
    std::memcpy(&h, p, 2);
    return type == ScalarType::F16 ? halfToFloat(h) : bfloat16ToFloat(h);
}

void convertToFloat(const void* src, ScalarType type, int64_t count, float* dst)
{
    const auto* bytes = static_cast<const unsigned char*>(src);
    switch (type) {
    case ScalarType::F32:
        std::memcpy(dst, bytes, size_t(count) * 4);
        return;
    case ScalarType::F16:
        for (int64_t i = 0; i < count; ++i) {
            uint16_t h;
            std::memcpy(&h, bytes + 2 * i, 2);
            dst[i] = halfToFloat(h);
        }
        return;
    case ScalarType::BF16:
        for (int64_t i = 0; i < count; ++i) {
            uint16_t h;
            std::memcpy(&h, bytes + 2 * i, 2);
            dst[i] = bfloat16ToFloat(h);
        }
        return;
    }
}

} // namespace moxly::rt
