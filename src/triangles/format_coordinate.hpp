// The number text of one coordinate: the "%f" conversion with six digits after the point.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "triangles/coordinate_word.hpp"

namespace trelquin {

// The longest number text: a sign, a digit, the point, 39 digits, e, a sign, three digits.
inline constexpr std::size_t max_coordinate_text = 47;

// Writes the number text of v into out (room for max_coordinate_text characters, no
// terminating zero) and returns its length.
std::size_t format_coordinate(double v, char* out);

// The same for a coordinate as a record keeps it; writes up to max_coordinate_text bytes.
std::size_t format_coordinate_word(coordinate_word w, char* out);

// Writes the number text of w and one blank after it; returns the end. The common word, a
// number text with at most four digits before the point, is written here in a few steps:
// the four digits before the point and the first four after it are made side by side in one
// word, the leading zeros before the point are dropped, and the point, the six digits and
// the blank go out in one eight-byte store.
inline char* put_coordinate(coordinate_word w, char* p) {
    const std::uint64_t r = decimal_scaled(w);
    if constexpr (std::endian::native == std::endian::little) {
        if (is_decimal_word(w) && r < 10000000000) [[likely]] {
            *p = '-';
            p += decimal_negative(w);
            const auto whole = static_cast<std::uint32_t>(r / 1000000);
            const auto fraction = static_cast<std::uint32_t>(r - std::uint64_t{whole} * 1000000);
            const std::uint32_t high = fraction / 100;
            const std::uint32_t low = fraction - high * 100;
            // Two lanes of four digits, each split in two, then in two again; the
            // multiplications by 10486 / 2^20 and 103 / 2^10 divide exactly in these ranges.
            std::uint64_t v = whole | (std::uint64_t{high} << 32);
            const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007F;
            v = hundreds | ((v - hundreds * 100) << 16);
            const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000F;
            v = tens | ((v - tens * 10) << 8);
            // The first non-zero digit before the point, or its last digit.
            const int skip = std::countr_zero(v | (std::uint64_t{1} << 24)) >> 3;
            v += 0x3030303030303030;
            const std::uint32_t whole_text = static_cast<std::uint32_t>(v) >> (8 * skip);
            std::memcpy(p, &whole_text, 4);
            p += 4 - skip;
            const std::uint32_t low_tens = (low * 103) >> 10;
            const std::uint64_t tail =
                '.' | ((v >> 32) << 8) | (std::uint64_t{'0' + low_tens} << 40) |
                (std::uint64_t{'0' + low - low_tens * 10} << 48) | (std::uint64_t{' '} << 56);
            std::memcpy(p, &tail, 8);
            return p + 8;
        }
    }
    p += format_coordinate_word(w, p);
    *p = ' ';
    return p + 1;
}

}  // namespace trelquin
