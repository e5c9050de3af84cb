// How a record keeps one coordinate: a 64-bit word that holds either the bits of its double
// or, for nearly every number text, the digits of its coordinate text.
//
// The coordinate text of a double v below 10^12 in magnitude is the integer R = |v| * 10^6,
// rounded as format_coordinate rounds it, written with the point before its last six digits.
// R is mostly decided by the digits of the number text alone, so a record keeps R itself
// and spares both the conversion to a double when the number is read and the rounding when
// it is written (number_text.cpp says when the digits decide). R goes into the payload of a
// positive quiet NaN: the scene's number texts give NaNs with the sign bit set only, and any
// other positive NaN is moved out of that range when it is stored. A word keeps the sign of
// the text, and so writes -0.000000 where v is a negative number that rounds to zero.
//
// Payload, below the 13 tag bits: bit 46 says which of two forms follows, bit 45 is the
// sign of the text, bits 47 to 50 are clear; so the whole payload fits in 48 bits.
// - Digit form (bit 46 clear), for R below 10^11: the five digits before the point (leading
//   zeros included) in bits 0 to 19 and the six after it in bits 20 to 43, one per 4 bits,
//   in the order of the text from the lowest bits up.
// - Scaled form (bit 46 set), for R from 10^11 to 2^44 - 1: R itself in bits 0 to 43.
#pragma once

#include <bit>
#include <cstdint>

namespace trelquin {

using coordinate_word = std::uint64_t;

namespace detail {
inline constexpr std::uint64_t decimal_tag = 0x7FF8000000000000;  // bits 63 to 51: 0xFFF
inline constexpr std::uint64_t scaled_form = std::uint64_t{1} << 46;
inline constexpr std::uint64_t decimal_sign = std::uint64_t{1} << 45;
inline constexpr std::uint64_t payload_mask = (std::uint64_t{1} << 44) - 1;
inline constexpr std::uint64_t scale_factors[] = {1000000, 100000, 10000, 1000, 100, 10, 1};

// The digits of x < 10^n, n of them, the first in the lowest 4 bits.
inline std::uint64_t digit_string(std::uint64_t x, int n) {
    std::uint64_t s = 0;
    for (int i = n - 1; i >= 0; --i) {
        s |= (x % 10) << (4 * i);
        x /= 10;
    }
    return s;
}

// The value of a digit string of n digits, the first in the lowest 4 bits.
inline std::uint64_t digit_string_value(std::uint64_t s, int n) {
    std::uint64_t x = 0;
    for (int i = 0; i < n; ++i)
        x = x * 10 + ((s >> (4 * i)) & 0xF);
    return x;
}
}  // namespace detail

inline bool is_decimal_word(coordinate_word w) {
    return (w >> 51) == 0xFFF;
}

// Whether the word holds the digit form.
inline bool is_digit_word(coordinate_word w) {
    return (w >> 46) == (0xFFF << 5);
}

// The digit form from its two digit strings (see above): five digits before the point, the
// last the ones, and six after it.
inline coordinate_word digit_word(std::uint32_t whole_digits, std::uint32_t fraction_digits,
                                  bool negative) {
    return detail::decimal_tag | (static_cast<std::uint64_t>(negative) << 45) |
           (std::uint64_t{fraction_digits} << 20) | whole_digits;
}

// The digit form from its eleven digits in one string (bits 0 to 43).
inline coordinate_word digit_string_word(std::uint64_t digits, bool negative) {
    return detail::decimal_tag | (static_cast<std::uint64_t>(negative) << 45) | digits;
}

// The word of R (below 2^44) and the sign.
inline coordinate_word scaled_decimal_word(std::uint64_t scaled, bool negative) {
    if (scaled < 100000000000) {
        return digit_word(static_cast<std::uint32_t>(detail::digit_string(scaled / 1000000, 5)),
                          static_cast<std::uint32_t>(detail::digit_string(scaled % 1000000, 6)),
                          negative);
    }
    return detail::decimal_tag | detail::scaled_form |
           (static_cast<std::uint64_t>(negative) << 45) | scaled;
}

// The word of a number text with `decimals` (0 to 6) digits after the point, its digits
// read as one integer below 10^13.
inline coordinate_word decimal_word(std::uint64_t digits, int decimals, bool negative) {
    return scaled_decimal_word(digits * detail::scale_factors[decimals], negative);
}

inline coordinate_word double_word(double v) {
    coordinate_word w = std::bit_cast<coordinate_word>(v);
    // A positive NaN that looks like a decimal word becomes another positive NaN, which is
    // written the same: "+NAN".
    return is_decimal_word(w) ? 0x7FF0000000000001 : w;
}

// The integer R = |v| * 10^6 of a decimal word, and its sign.
inline std::uint64_t decimal_scaled(coordinate_word w) {
    if ((w & detail::scaled_form) != 0) return w & detail::payload_mask;
    return detail::digit_string_value(w & 0xFFFFF, 5) * 1000000 +
           detail::digit_string_value((w >> 20) & 0xFFFFFF, 6);
}
inline bool decimal_negative(coordinate_word w) {
    return (w & detail::decimal_sign) != 0;
}

// A double the word stands for: one whose coordinate text is the word's (for a decimal
// word, the double nearest to R / 10^6, which may differ from the double of the number text
// it was read from).
inline double coordinate_value(coordinate_word w) {
    if (!is_decimal_word(w)) return std::bit_cast<double>(w);
    double v = static_cast<double>(decimal_scaled(w)) / 1e6;
    return decimal_negative(w) ? -v : v;
}

}  // namespace trelquin
