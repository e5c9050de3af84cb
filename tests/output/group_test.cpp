// Groups end to end in memory through the group output: the texture lines written where the
// text changes, big groups across chunks and flushes, and a failed write.
#include <gtest/gtest.h>

#include <string>

#include "scene_support.hpp"

namespace trelquin {
namespace {

// Small blocks, and a small output buffer, so that lines cross flushes.
std::string convert_text(const std::string& text, scan_state* state = nullptr) {
    return write_to_text(text, 5, raw_writer::min_capacity, state);
}

const std::string zeros =
    "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\r\n";

std::string tri(int a) {
    std::string n = std::to_string(a) + ".000000";
    return n + " " + n + " " + n + " " + n + " " + n + " " + n + " " + n + " " + n + " " + n +
           "\r\n";
}

std::string tri_in(int a) {
    std::string n = std::to_string(a);
    return "triangle{<" + n + "," + n + "," + n + "><" + n + "," + n + "," + n + "><" + n + "," +
           n + "," + n + ">}";
}

TEST(Group, TextureLinesOnlyWhenTheTextChanges) {
    struct row {
        std::string in, out;
    } rows[] = {
        // T, none, T: the untextured triangle in between forgets the text.
        {"{" + tri_in(1) + "{" + tri_in(2) + "}" + "{" + tri_in(3) + "}" + tri_in(4) + "}",
         tri(1) + tri(2) + tri(3) + tri(4)},
        {"{triangle{texture{T}} triangle{} triangle{texture{T}}}",
         "T\r\n" + zeros + zeros + "T\r\n" + zeros},
        // One text for the whole group.
        {"{triangle{}triangle{}triangle{}texture{ A }}", "A \r\n" + zeros + zeros + zeros},
        // Shared from the end of one group to the start of the next.
        {"{triangle{} texture{A}} {triangle{} texture{A}} {triangle{} texture{a}}",
         "A\r\n" + zeros + zeros + "a\r\n" + zeros},
        // A trailing blank makes another text.
        {"{triangle{texture{A}}} {triangle{texture{A }}}", "A\r\n" + zeros + "A \r\n" + zeros},
        // Empty bodies give empty texts; a second one repeats nothing.
        {"{triangle{texture{}}triangle{texture{ \n }}}", "\r\n" + zeros + zeros},
    };
    for (const row& r : rows)
        EXPECT_EQ(convert_text(r.in), r.out) << r.in;
}

TEST(Group, LargeGroupsKeepOrderAndTexturesAcrossChunks) {
    // More records than the first chunk and two large ones hold; textures inside some
    // triangles and after the rest.
    const int n = static_cast<int>(triangle_group::first_chunk_records +
                                   2 * triangle_group::large_chunk_records + 17);
    std::string in = "mesh {";
    std::string expect;
    for (int i = 0; i < n; ++i) {
        if (i % 1000 == 999) {
            in += "triangle{<" + std::to_string(i) + ">texture{X" + std::to_string(i) + "}}";
        } else {
            in += "triangle{<" + std::to_string(i) + ">}";
        }
    }
    in += "texture{M}}";
    std::string last;
    for (int i = 0; i < n; ++i) {
        std::string text = "M";
        if (i % 1000 == 999) text.assign("X").append(std::to_string(i));
        if (text != last) expect.append(text).append("\r\n");
        last = text;
        expect += std::to_string(i) + ".000000 " + zeros.substr(9);
    }
    // Twice: the second group reuses the first chunk and allocates the large ones again.
    // Its first text is the one written last, so its texture line is not repeated.
    ASSERT_EQ(expect.substr(0, 3), "M\r\n");
    EXPECT_TRUE(convert_text(in + in) == expect + expect.substr(3));
}

class failing_sink final : public byte_writer {
  public:
    void write_all(const char*, std::size_t) override { throw write_failure(); }
};

TEST(Group, WriteFailureReachesTheCaller) {
    std::string in = "{triangle{}}";
    memory_reader reader(in.data(), in.size());
    char_source src(reader);
    failing_sink sink;
    raw_writer out(sink);
    scan_state st;
    group_writer groups(out);
    EXPECT_THROW(
        {
            scan_scene(src, st, groups);
            out.flush();
        },
        write_failure);
}

}  // namespace
}  // namespace trelquin
