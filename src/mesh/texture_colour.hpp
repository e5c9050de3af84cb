// The plain colour of a texture text, where it has one: the first pigment of the text, when
// its body begins with a colour in one of these forms ("color" may also be written "colour",
// or left out before rgb):
//   color rgb <r, g, b>      color rgbf <r, g, b, f>    color rgbt <r, g, b, t>
//   color rgbft <r, g, b, f, t>     color rgb v (a grey: v, v, v)
//   color red r green g blue b   (any of the three, in any order, filter and transmit
//                                 among them; those left out are 0)
// Only the first three components count. A pigment of a pattern, a named colour or a
// component that is not a plain number gives none.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace trelquin::mesh {

using colour = std::array<double, 3>;

std::optional<colour> plain_colour(std::string_view texture_text);

}  // namespace trelquin::mesh
