// The scanner: one pass over the scene, one action per character.
#pragma once

#include "scan/char_source.hpp"
#include "scan/scan_state.hpp"
#include "triangles/group_writer.hpp"
#include "triangles/raw_writer.hpp"

namespace trelquin {

// Runs the main loop until end of input. Closed groups go to `out`. Reports nothing;
// failures of the platform (read_failure, write_failure, std::bad_alloc) pass through.
void scan_scene(char_source& src, scan_state& st, group_writer& out);

// The same, each closed group written to `out` as it closes.
void scan_scene(char_source& src, scan_state& st, raw_writer& out);

}  // namespace trelquin
