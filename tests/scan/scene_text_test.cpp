// Scene text outside triangle bodies, passed over in large blocks up to the turns that may
// matter, must leave what the turns taken one character at a time leave (blocks of one byte,
// where every run is cut at once).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scene_support.hpp"

namespace trelquin {
namespace {

// Pieces of scene text: keywords and near misses, words with a 't' inside or after a digit,
// numbers, comments of every kind, directives, braces, vectors and triangle bodies (some
// with a '<' left open), textures inside and outside groups.
std::string random_scene(std::mt19937_64& random) {
    static const char* const pieces[] = {
        "triangle",
        "texture",
        "triangle {",
        "texture {",
        "smooth_triangle",
        "my_texture",
        "tri",
        "tex",
        "t",
        "tt",
        "Triangle",
        "trianglet",
        "texturet",
        "matte",
        "at",
        "_t",
        "2t",
        "x2triangle",
        "1.5",
        "-2",
        "1e5",
        "-.5e-3",
        "<1, 2, 3>",
        "<1, 2",
        ">",
        "<",
        "/* t { */",
        "/**/",
        "/*/ t */",
        "/***/",
        "/t",
        "/{",
        "// t {\n",
        "//",
        "/*",
        "#",
        "#declare T = ",
        "#include \"triangle.inc\"\n",
        "{",
        "}",
        "{ }",
        " ",
        "  ",
        "\n",
        "\t",
        ",",
        "\"",
        "\xE9",
        "sphere { <0, 1, 0>, 2 texture { pigment { rgb 1 } } }",
        "triangle { <1, 2, 3>, <4, 5, 6>, <7, 8, 9> }",
        "triangle { <1, 2, 3>, <4, 5, 6>, <7, 8.5, 9.25> texture { T } }",
        "triangle { <1, 2, 3>, <4, 5 }",  // a '<' left open: numbers after it are taken
        "union {",
        "mesh {",
        "translate <1, 0, 0>",
        "rotate 45*y",
        "scale 2",
    };
    std::string text;
    const int n = std::uniform_int_distribution<int>(1, 120)(random);
    for (int i = 0; i < n; ++i)
        text += pieces[random() % std::size(pieces)];
    return text;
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
        // As the program runs: the scan takes what the finders were first to.
        if (round % 8 == 4)
            expect_same(convert_in_blocks(text, block, 1 + round % 3, false), bytewise, text);
    }
}

}  // namespace
}  // namespace trelquin
