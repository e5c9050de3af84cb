// The number text of one coordinate: the "%f" conversion with six digits after the point.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/simd.hpp"

#include "number/bytes.hpp"
#include "number/coordinate_word.hpp"

namespace trelquin {

// The longest number text: a sign, a digit, the point, 39 digits, e, a sign, three digits.
inline constexpr std::size_t max_coordinate_text = 47;

// Writes the number text of v into out (room for max_coordinate_text characters, no
// terminating zero) and returns its length.
std::size_t format_coordinate(double v, char* out);

// The same for a coordinate as a record keeps it; writes up to max_coordinate_text bytes.
std::size_t format_coordinate_word(coordinate_word w, char* out);

// The word a record keeps of v: a decimal word of R, the integer of the digits of v's number
// text (|v| * 10^6 rounded as format_coordinate rounds it), when R is below 2^44; otherwise
// the bits of v. Both are written as format_coordinate writes v.
coordinate_word coordinate_word_of(double v);

// R alone, for a v that is not negative and below 10^8.
std::uint64_t coordinate_scaled(double v);

// Writes the number text of a digit word and one blank after it; returns the end. Only the
// word's digits (bits 0 to 43) and sign (bit 45) are looked at, so the 48 bits a record
// keeps will do. Its eleven digits are spread to one per byte, the zeros ahead of the point
// dropped, and the point, the six digits after it and the blank go out in one eight-byte
// store. Nothing is written past the end returned.
inline char* put_digit_word(std::uint64_t w, char* p) {
    *p = '-';
    p += decimal_negative(w);
    // The five digits before the point, then the six after it, one per byte: in `first` the
    // five before the point, then three after it, in `second`'s lowest bytes the last three.
    const simd::spread_nibbles digits = simd::spread_nibbles_16(w);
    std::uint64_t first = digits.low;
    const std::uint64_t second = digits.high;
    // The zeros ahead of the first digit that is not one; the ones digit stays.
    const int skip = std::countr_zero(first | (std::uint64_t{1} << 32)) >> 3;
    first += 0x3030303030303030;
    const std::uint64_t whole_text = first >> (8 * skip);
    store_little_64(p, whole_text);
    p += 5 - skip;
    const std::uint64_t tail = '.' | ((first >> 40) << 8) |
                               (((second & 0xFFFFFF) + 0x303030) << 32) |
                               (std::uint64_t{' '} << 56);
    store_little_64(p, tail);
    return p + 8;
}

// Writes the number text of w and one blank after it; returns the end.
inline char* put_coordinate(coordinate_word w, char* p) {
    if (is_digit_word(w)) [[likely]]
        return put_digit_word(w, p);
    p += format_coordinate_word(w, p);
    *p = ' ';
    return p + 1;
}

}  // namespace trelquin
