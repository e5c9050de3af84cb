// A scene scanned in memory, in blocks of a given size, read as the scan needs them or read
// ahead with their bodies found by threads. The groups it closes are rendered as raw lines
// from their records: each coordinate by format_coordinate, and a texture's text on a line
// ahead of a triangle whose text differs from that of the triangle rendered before it (none
// where that one had no text), so that the scan's tests compare whole lines without the
// output library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "input/char_source.hpp"
#include "number/format_coordinate.hpp"
#include "scan/body_finder.hpp"
#include "scan/scan_state.hpp"
#include "scan/scanner.hpp"

namespace trelquin {

class rendering_sink final : public group_sink {
  public:
    void close_group(triangle_group& group) override {
        group.seal();
        group.for_each_record_and_text(
            0, group.sealed(), [&](const triangle_rec& rec, texture_ref ref) {
                if (ref == no_texture) {
                    last_.reset();
                } else {
                    const std::string_view t = group.text(ref);
                    if (!last_ || *last_ != t) text.append(t).append("\r\n");
                    last_ = std::string(t);
                }
                char line[9 * (max_coordinate_text + 1)];
                char* p = line;
                for (int k = 0; k < 9; ++k)
                    p = put_coordinate(group.coordinate(rec, k), p);
                text.append(line, p - 1).append("\r\n");  // the last blank is the line end's
            });
        group.clear();
    }
    std::string text;

  private:
    std::optional<std::string> last_;
};

// Scans `text` in memory, in blocks of `block_size`, its closed groups going to `sink`. With
// finders, the blocks are read ahead and their bodies found by that many threads, before the
// scan takes them, or, unless it awaits them, when the threads get there first. `st` is left
// as the scan leaves it, but for what was found ahead, which goes with the source.
inline void scan_in_blocks(const std::string& text, std::size_t block_size, int finders,
                           bool await_finders, scan_state& st, group_sink& sink) {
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
    if (finders > 0) st.found.finder = &finder;
    scan_scene(src, st, sink);
    st.found = found_ahead{};
}

// The rendered lines of scan_in_blocks. The state the scan leaves goes to `state` when it is
// given.
inline std::string scan_to_text(const std::string& text, std::size_t block_size, int finders = 0,
                                scan_state* state = nullptr, bool await_finders = true) {
    scan_state local;
    rendering_sink sink;
    scan_in_blocks(text, block_size, finders, await_finders, state != nullptr ? *state : local,
                   sink);
    return sink.text;
}

// A scene's lines and the state the scan left at its end.
struct converted {
    std::string out;
    scan_state st;
};

// See scan_to_text.
inline converted convert_in_blocks(const std::string& text, std::size_t block_size, int finders = 0,
                                   bool await_finders = true) {
    converted r;
    r.out = scan_to_text(text, block_size, finders, &r.st, await_finders);
    return r;
}

// The same lines, and the same state left at the end.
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
