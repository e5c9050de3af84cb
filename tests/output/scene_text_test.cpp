// Scene text outside triangle bodies, passed over in large blocks up to the turns that may
// matter, must leave what the turns taken one character at a time leave (blocks of one byte,
// where every run is cut at once).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scene_support.hpp"

namespace trelquin {
namespace {

struct converted {
    std::string out;
    scan_state st;
};

converted convert_in_blocks(const std::string& text, std::size_t block_size, int finders = 0) {
    converted r;
    r.out = scan_to_text(text, block_size, finders, raw_writer::default_capacity, &r.st);
    return r;
}

// Pieces of scene text: keywords and near misses, words with a 't' inside or after a digit,
// numbers, comments of every kind, directives, braces, vectors and triangle bodies (some
// with a '<' left open), textures inside and outside groups.
std::string random_scene(std::mt19937_64& random) {
    static const char* const pieces[] = {
        "triangle", "texture", "triangle {", "texture {", "smooth_triangle", "my_texture",
        "tri", "tex", "t", "tt", "Triangle", "trianglet", "texturet", "matte", "at", "_t",
        "2t", "x2triangle", "1.5", "-2", "1e5", "-.5e-3", "<1, 2, 3>", "<1, 2", ">", "<",
        "/* t { */", "/**/", "/*/ t */", "/***/", "/t", "/{", "// t {\n", "//", "/*", "#",
        "#declare T = ", "#include \"triangle.inc\"\n", "{", "}", "{ }", " ", "  ", "\n",
        "\t", ",", "\"", "\xE9", "sphere { <0, 1, 0>, 2 texture { pigment { rgb 1 } } }",
        "triangle { <1, 2, 3>, <4, 5, 6>, <7, 8, 9> }",
        "triangle { <1, 2, 3>, <4, 5, 6>, <7, 8.5, 9.25> texture { T } }",
        "triangle { <1, 2, 3>, <4, 5 }",  // a '<' left open: numbers after it are taken
        "union {", "mesh {", "translate <1, 0, 0>", "rotate 45*y", "scale 2",
    };
    std::string text;
    const int n = std::uniform_int_distribution<int>(1, 120)(random);
    for (int i = 0; i < n; ++i)
        text += pieces[random() % std::size(pieces)];
    return text;
}

void expect_same(const converted& a, const converted& b, const std::string& what) {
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

TEST(SceneText, RandomScenesAgreeWithTheTurnsOneByOne) {
    std::mt19937_64 random(41);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = random_scene(random);
        const converted bytewise = convert_in_blocks(text, 1);
        expect_same(convert_in_blocks(text, std::size_t{1} << 16), bytewise, text);
        // Blocks that end anywhere: inside words, keywords, comments and numbers.
        const std::size_t block = std::uniform_int_distribution<std::size_t>(2, 100)(random);
        expect_same(convert_in_blocks(text, block), bytewise, std::to_string(block) + "\n" + text);
        if (round % 8 == 0) expect_same(convert_in_blocks(text, block, 2), bytewise, text);
    }
}

}  // namespace
}  // namespace trelquin
