// How a record keeps one coordinate: a 64-bit word that holds either the bits of its double
// or, for the common number text, the integer of the text itself.
//
// A number text with at most seven digits before the point and at most six after it stands
// for R / 10^6 with R an integer below 10^13. Its double v is the one nearest to that value:
// below 10^7, within 2^-30 |v| of it, so |v| * 10^6, even rounded to a 64-bit significand,
// stays within 0.001 of R, and the coordinate text of v, which rounds that product to an
// integer, is made of exactly the digits of R. Keeping R spares both the
// division when the number is read and the rounding when it is written. R and its sign go
// into the payload of a positive quiet NaN: the scene's number texts give NaNs with the sign
// bit set only, and any other positive NaN is moved out of that range when it is stored.
#pragma once

#include <bit>
#include <cstdint>

namespace trelquin {

using coordinate_word = std::uint64_t;

namespace detail {
inline constexpr std::uint64_t decimal_tag = 0x7FF8000000000000;  // bits 63 to 51: 0xFFF
inline constexpr std::uint64_t decimal_sign = std::uint64_t{1} << 50;
inline constexpr std::uint64_t decimal_mask = decimal_sign - 1;
inline constexpr std::uint64_t scale_factors[] = {1000000, 100000, 10000, 1000, 100, 10, 1};
}  // namespace detail

inline bool is_decimal_word(coordinate_word w) {
    return (w >> 51) == 0xFFF;
}

// The word of a number text with `decimals` (0 to 6) digits after the point, its digits
// read as one integer below 10^13.
inline coordinate_word decimal_word(std::uint64_t digits, int decimals, bool negative) {
    return detail::decimal_tag | (static_cast<std::uint64_t>(negative) << 50) |
           (digits * detail::scale_factors[decimals]);
}

// The word of a number text read as R (below 10^13) and its sign.
inline coordinate_word scaled_decimal_word(std::uint64_t scaled, bool negative) {
    return detail::decimal_tag | (static_cast<std::uint64_t>(negative) << 50) | scaled;
}

inline coordinate_word double_word(double v) {
    coordinate_word w = std::bit_cast<coordinate_word>(v);
    // A positive NaN that looks like a decimal word becomes another positive NaN, which is
    // written the same: "+NAN".
    return is_decimal_word(w) ? 0x7FF0000000000001 : w;
}

// The integer R = |v| * 10^6 of a decimal word, and its sign.
inline std::uint64_t decimal_scaled(coordinate_word w) {
    return w & detail::decimal_mask;
}
inline bool decimal_negative(coordinate_word w) {
    return (w & detail::decimal_sign) != 0;
}

// The double a word stands for.
inline double coordinate_value(coordinate_word w) {
    if (!is_decimal_word(w)) return std::bit_cast<double>(w);
    double v = static_cast<double>(decimal_scaled(w)) / 1e6;
    return decimal_negative(w) ? -v : v;
}

}  // namespace trelquin
