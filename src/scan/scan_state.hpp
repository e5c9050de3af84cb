// The one record of a run: the scanner's counters and flags, and the current group.
#pragma once

#include <cstdint>
#include <string>

#include "scan/body_finder.hpp"
#include "scan/triangle_table.hpp"

namespace trelquin {

// Created with every counter 0, every flag false and no group. Counters and depths are
// 64-bit: no group size, depth or count wraps.
struct scan_state {
    std::int64_t brace_depth = 0;      // current nesting depth of braces; may go below 0
    std::int64_t triangle_depth = 0;   // brace depth inside the open triangle; 0: none open
    triangle_group group;              // the current top-level group; exists when not empty
    bool texture_pending = false;      // texture seen in a group, its body not yet opened
    bool triangle_pending = false;     // triangle seen, its body not yet opened
    std::int64_t angle_depth = 0;      // '<' minus '>' inside the open triangle
    std::int64_t vertex_index = 0;     // corner the next number goes to; 3 = all done
    std::int64_t component_index = 0;  // component of that corner; 3 = corner full
    bool in_directive = false;         // a '#' directive is in force
    std::string texture_buffer;        // room for the texture text being read
    found_ahead found;                 // the bodies found ahead in the current block
    text_length_watch lengths;         // how the bodies the scan reads itself are read
};

}  // namespace trelquin
