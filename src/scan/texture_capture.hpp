// Texture bodies, captured as text.
#pragma once

#include "input/char_source.hpp"
#include "scan/scan_state.hpp"

namespace trelquin {

// At the opening brace of a texture body while a group exists: reads the body up to and
// including its own closing brace, folds every whitespace run into one blank, and attaches
// the text to the open triangle, or else to every record of the group without text.
// A texture body found ahead in the block is taken as it was found.
void capture_texture(scan_state& st, char_source& src);

}  // namespace trelquin
