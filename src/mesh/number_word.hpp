// The value of one number word of a raw line: an optional sign, then a decimal number with an
// optional exponent (1, -2.5, .5, 5., 1e-3, +4E2), or INF, INFINITY or NAN in any letter case.
// The value is the double nearest to the text; beyond the double range it is an infinity, below
// it a zero, each with the text's sign.
#pragma once

#include <string_view>

namespace trelquin::mesh {

// False when the word is not wholly such a number.
bool read_number_word(std::string_view word, double& value);

// Whether a line that begins with this byte (after blanks) is taken for a triangle line.
constexpr bool starts_number(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

}  // namespace trelquin::mesh
