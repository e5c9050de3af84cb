// The binary fields of STL and PLY: little-endian integers and IEEE single-precision floats,
// put byte by byte, whatever the machine's own order.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace trelquin::mesh {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

inline char* put_u16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
    return p + 2;
}

inline char* put_u32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return p + 4;
}

// The float nearest to v, ties to even; beyond the float range an infinity, as the rounding
// gives it; a NaN stays a NaN, with its sign.
inline float to_float32(double v) {
    constexpr double largest = std::numeric_limits<float>::max();
    // The halfway point between the largest float and the next power of two, 2^128: from there
    // on the nearest is the infinity (the largest float's last bit is odd, so a tie goes up).
    constexpr double halfway = largest + 0x1p103;
    if (std::isnan(v))
        return std::copysign(std::numeric_limits<float>::quiet_NaN(),
                             static_cast<float>(std::signbit(v) ? -1 : 1));
    if (std::fabs(v) > largest) {
        const float out = std::fabs(v) >= halfway ? std::numeric_limits<float>::infinity()
                                                  : std::numeric_limits<float>::max();
        return v < 0 ? -out : out;
    }
    return static_cast<float>(v);
}

inline char* put_f32(char* p, float v) {
    return put_u32(p, std::bit_cast<std::uint32_t>(v));
}

}  // namespace trelquin::mesh
