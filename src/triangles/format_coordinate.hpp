// The number text of one coordinate: the "%f" conversion with six digits after the point.
#pragma once

#include <cstddef>

#include "triangles/coordinate_word.hpp"

namespace trelquin {

// The longest number text: a sign, a digit, the point, 39 digits, e, a sign, three digits.
inline constexpr std::size_t max_coordinate_text = 47;

// Writes the number text of v into out (room for max_coordinate_text characters, no
// terminating zero) and returns its length.
std::size_t format_coordinate(double v, char* out);

// The same for a coordinate as a record keeps it; writes up to max_coordinate_text bytes.
std::size_t format_coordinate_word(coordinate_word w, char* out);

}  // namespace trelquin
