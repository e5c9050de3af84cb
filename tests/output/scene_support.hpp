// A scene converted in memory through the scan and the group output, in blocks of a given
// size, read as the scan needs them or read ahead with their bodies found by threads. (The
// scan's own tests render the groups themselves: tests/scan/scene_support.hpp.)
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "input/char_source.hpp"
#include "output/group_writer.hpp"
#include "output/raw_writer.hpp"
#include "scan/body_finder.hpp"
#include "scan/scan_state.hpp"
#include "scan/scanner.hpp"

namespace trelquin {

// With finders, the blocks are read ahead and their bodies found by that many threads, before
// the scan takes them, or, unless it awaits them, when the threads get there first. The
// state the scan leaves goes to `state` when it is given.
inline std::string scan_to_text(const std::string& text, std::size_t block_size, int finders = 0,
                                std::size_t capacity = raw_writer::default_capacity,
                                scan_state* state = nullptr, bool await_finders = true) {
    memory_reader reader(text.data(), text.size());
    body_finder finder;
    source_options options;
    options.block_size = block_size;
    options.read_ahead = finders > 0;
    options.finder = finders > 0 ? &finder : nullptr;
    options.finder_threads = finders;
    // Mostly every block searched before the scan takes it, so that the bodies found ahead
    // are taken, whatever the scheduling.
    options.await_finds = await_finders;
    char_source src(reader, options);
    string_writer sink;
    raw_writer out(sink, capacity);
    scan_state local;
    scan_state& st = state != nullptr ? *state : local;
    if (finders > 0) st.found.finder = &finder;
    group_writer groups(out);
    scan_scene(src, st, groups);
    groups.finish(st.group);
    out.flush();
    st.found = found_ahead{};
    return sink.text;
}

}  // namespace trelquin
