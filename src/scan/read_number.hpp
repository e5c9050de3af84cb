// Reading one number text of the scene.
#pragma once

#include "scan/char_source.hpp"

namespace trelquin {

// Reads the text of one number from the source, as the "%lf" conversion does, and returns
// its value, or 0.0 when no number could be converted. At most one character, the one after
// the number text, is left pushed back. current_char is not changed.
double read_number(char_source& src);

}  // namespace trelquin
