// A scene converted in memory through the scan and the group output: the scan of
// tests/scan/scene_support.hpp, its groups written by a group_writer.
#pragma once

#include <string>

#include "../scan/scene_support.hpp"
#include "output/group_writer.hpp"
#include "output/raw_writer.hpp"

namespace trelquin {

// The output of `text` scanned in blocks of `block_size`, through an output buffer of
// `capacity` bytes. The state the scan leaves goes to `state` when it is given.
inline std::string write_to_text(const std::string& text, std::size_t block_size,
                                 std::size_t capacity = raw_writer::default_capacity,
                                 scan_state* state = nullptr) {
    string_writer sink;
    raw_writer out(sink, capacity);
    scan_state local;
    scan_state& st = state != nullptr ? *state : local;
    group_writer groups(out);
    scan_in_blocks(text, block_size, 0, true, st, groups);
    groups.finish(st.group);
    out.flush();
    return sink.text;
}

}  // namespace trelquin
