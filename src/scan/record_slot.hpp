// How a record keeps one coordinate in 48 bits, its slot: a decimal word's payload (the tag
// is the same for all, and is put back when the slot is read), or for any other word bit 47
// and the word's place in a table of doubles (the group's, or while a body is read ahead its
// block's). Bits 46 and 47 clear: the payload of a digit word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "number/coordinate_word.hpp"

namespace trelquin::record_slot {

inline constexpr int bits = 48;
inline constexpr std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
inline constexpr std::uint64_t double_bit = std::uint64_t{1} << 47;

// The slot of a decimal word.
inline std::uint64_t of_decimal(coordinate_word w) {
    return w & mask;
}

// The slot of a word kept at `index` in a table of doubles.
inline std::uint64_t of_double(std::size_t index) {
    return double_bit | index;
}

// The slot of any word: a word that is no decimal word is kept at the end of `doubles`.
inline std::uint64_t of_word(coordinate_word w, std::vector<coordinate_word>& doubles) {
    if (is_decimal_word(w)) [[likely]]
        return of_decimal(w);
    doubles.push_back(w);
    return of_double(doubles.size() - 1);
}

inline bool holds_double(std::uint64_t slot) {
    return (slot & double_bit) != 0;
}

// Where the word of a slot that holds_double is kept.
inline std::size_t double_index(std::uint64_t slot) {
    return static_cast<std::size_t>(slot & (double_bit - 1));
}

// The decimal word of a slot that does not hold a double.
inline coordinate_word decimal_word(std::uint64_t slot) {
    return detail::decimal_tag | slot;
}

// Whether the slot holds a digit word's payload, which put_digit_word takes as it is.
inline bool holds_digit_word(std::uint64_t slot) {
    return (slot >> 46) == 0;
}

}  // namespace trelquin::record_slot
