// Writing a finished group in the raw format.
#pragma once

#include "scan/scan_state.hpp"
#include "triangles/raw_writer.hpp"

namespace trelquin {

// At the closing brace that brings the depth to 0 while a group exists: writes each
// triangle, preceded by its texture line unless the triangle written just before carried
// the same text, then releases the group. Every line ends in a carriage return and a line
// feed.
void flush_group(scan_state& st, raw_writer& out);

}  // namespace trelquin
