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

// Writes the number text of w and one blank after it; returns the end. The digit form of a
// word is written here in a few steps: its digits are spread to one per byte, the zeros
// ahead of the point dropped, and the point, the six digits after it and the blank go out
// in one eight-byte store. Nothing is written past the end returned.
inline char* put_coordinate(coordinate_word w, char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        if (is_digit_word(w)) [[likely]] {
            *p = '-';
            p += decimal_negative(w);
            const std::uint64_t whole =
                detail::spread_digits(static_cast<std::uint32_t>((w >> 24) & 0xFFFFF));
            // The zeros ahead of the first digit that is not one; the ones digit stays.
            const int skip = std::countr_zero(whole | (std::uint64_t{1} << 32)) >> 3;
            const std::uint64_t whole_text = (whole + 0x3030303030303030) >> (8 * skip);
            std::memcpy(p, &whole_text, 8);
            p += 5 - skip;
            const std::uint64_t fraction =
                detail::spread_digits(static_cast<std::uint32_t>(w & 0xFFFFFF));
            const std::uint64_t tail =
                '.' | ((fraction + 0x303030303030) << 8) | (std::uint64_t{' '} << 56);
            std::memcpy(p, &tail, 8);
            return p + 8;
        }
    }
    p += format_coordinate_word(w, p);
    *p = ' ';
    return p + 1;
}

}  // namespace trelquin
