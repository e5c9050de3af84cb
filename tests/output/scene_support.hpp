// A scene converted in memory through the scan and the group output, in blocks of a given
// size, read as the scan needs them or read ahead with their bodies found by threads.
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
    groups.finish(st);
    out.flush();
    st.found = found_ahead{};
    return sink.text;
}

// A scene's output and the state the scan left at its end.
struct converted {
    std::string out;
    scan_state st;
};

// See scan_to_text.
inline converted convert_in_blocks(const std::string& text, std::size_t block_size, int finders = 0,
                                   bool await_finders = true) {
    converted r;
    r.out =
        scan_to_text(text, block_size, finders, raw_writer::default_capacity, &r.st, await_finders);
    return r;
}

// The same output, and the same state left at the end.
inline void expect_same(const converted& a, const converted& b, const std::string& what) {
    ASSERT_EQ(a.out, b.out) << what;
    ASSERT_EQ(a.st.brace_depth, b.st.brace_depth) << what;
    ASSERT_EQ(a.st.triangle_depth, b.st.triangle_depth) << what;
    ASSERT_EQ(a.st.angle_depth, b.st.angle_depth) << what;
    ASSERT_EQ(a.st.vertex_index, b.st.vertex_index) << what;
    ASSERT_EQ(a.st.component_index, b.st.component_index) << what;
    ASSERT_EQ(a.st.triangle_pending, b.st.triangle_pending) << what;
    ASSERT_EQ(a.st.texture_pending, b.st.texture_pending) << what;
    ASSERT_EQ(a.st.in_directive, b.st.in_directive) << what;
    ASSERT_EQ(a.st.group.exists(), b.st.group.exists()) << what;
}

}  // namespace trelquin
