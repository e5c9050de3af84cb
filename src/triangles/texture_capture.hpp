// Texture bodies, captured as text.
#pragma once

#include "scan/char_source.hpp"
#include "scan/scan_state.hpp"

#include <string>
#include <vector>

namespace trelquin {

// At the opening brace of a texture body while a group exists: reads the body up to and
// including its own closing brace, folds every whitespace run into one blank, and attaches
// the text to the open triangle, or else to every record of the group without text.
// A texture body found ahead in the block is taken from src.found instead.
void capture_texture(scan_state& st, char_source& src);

// The texture bodies of a block, found ahead of the scan: after every opening brace that
// follows the word texture, each body read as capture_texture reads it, kept when it closes
// within the block and holds no zero byte. Their texts go one after the other into `texts`.
void find_textures(const unsigned char* first, const unsigned char* last,
                   std::vector<found_texture>& out, std::string& texts);

}  // namespace trelquin
