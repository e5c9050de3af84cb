// Extreme inputs, converted in memory: sizes, depths and lengths far beyond what 16-bit
// counters could hold, and megabytes of noise. Every expected output is worked out from the
// rules, line by line.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "raw_check.hpp"
#include "run/run.hpp"

namespace {

using trelquin::run_outcome;

struct conversion {
    run_outcome outcome;
    std::string text;
};

// Reads like a file: the memory reader hands over whole blocks.
conversion convert_text(std::string_view input) {
    trelquin::memory_reader in(input.data(), input.size());
    trelquin::string_writer out;
    run_outcome outcome = trelquin::convert(in, out, trelquin::thread_budget{true, 2, 3, 1});
    return {outcome, std::move(out.text)};
}

// Equality of long texts, reported by the first differing offset instead of a dump.
testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    auto around = [at](const std::string& s) {
        std::size_t from = at < 40 ? 0 : at - 40;
        return testing::PrintToString(s.substr(from, 80));
    };
    return testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
           << at << "\n  actual:   " << around(actual) << "\n  expected: " << around(expected);
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// The number text of a whole number.
std::string whole(long long n) {
    return std::to_string(n) + ".000000";
}

const std::string one_triangle = "triangle { <1, 2, 3>, <4, 5, 6>, <7, 8, 9> }";
const std::string one_triangle_line =
    "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000\r\n";

// Past 32,767 and 65,536 records in one group. The texture after the triangles reaches every
// one of them; it is written once, ahead of the first.
TEST(Extremes, HundredThousandTrianglesInOneGroup) {
    std::string scene = "mesh {\n";
    std::string expected = "T\r\n";
    for (long long i = 0; i < 100000; ++i) {
        std::string n = std::to_string(i);
        scene += "  triangle { <" + n + ", 0, -1>, <1, " + n + ", 0>, <0, 0, " + n + "> }\n";
        expected += whole(i) + " 0.000000 -1.000000 1.000000 " + whole(i) +
                    " 0.000000 0.000000 0.000000 " + whole(i) + "\r\n";
    }
    scene += "  texture {T}\n}\n";
    conversion c = convert_text(scene);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_TRUE(same_text(c.text, expected));
}

// A triangle 50,000 braces deep, and a texture body nested as deep inside itself.
TEST(Extremes, FiftyThousandNestedBraces) {
    const std::size_t depth = 50000;
    std::string nest = repeated("{", depth) + repeated("}", depth);
    std::string scene = repeated("{", depth) + one_triangle + " texture { " + nest + " }" +
                        repeated("}", depth) + "\n";
    conversion c = convert_text(scene);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_TRUE(same_text(c.text, nest + " \r\n" + one_triangle_line));
}

// The body's line ends and indentation fold into single blanks; a run before the closing
// brace leaves one at the end.
TEST(Extremes, TextureBodyOfOneMebibyte) {
    const std::string piece = "pigment {\n\t\tcolor rgb <1, 0.5, 0>\n\t}\n\t";
    const std::size_t times = (std::size_t{1} << 20) / piece.size() + 1;
    std::string scene = "triangle { <1, 2, 3>, <4, 5, 6>, <7, 8, 9> texture {\n\t" +
                        repeated(piece, times) + "\n} }\n";
    std::string text = repeated("pigment { color rgb <1, 0.5, 0> } ", times);
    conversion c = convert_text(scene);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_TRUE(same_text(c.text, text + "\r\n" + one_triangle_line));
}

// A number text ends after 32,767 characters; what follows is read on as ordinary input.
TEST(Extremes, NumberTextOfFortyThousandDigits) {
    // A 1 and 32,766 zeros exceed the largest double, which they give; the other 7,233 zeros
    // are the next number, 0; then 2 completes the corner and 3 is dropped. Read whole, the
    // digits would be one number, and 2 and 3 the corner's other two components.
    std::string scene =
        "triangle { <1" + std::string(39999, '0') + ", 2, 3>, <4, 5, 6>, <7, 8, 9> }\n";
    conversion c = convert_text(scene);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_EQ(c.text,
              "1.797693134862315710000000000000000000000e+308 0.000000 2.000000 4.000000 "
              "5.000000 6.000000 7.000000 8.000000 9.000000\r\n");
}

TEST(Extremes, NumberTextCutAtExactlyTheLimit) {
    // 1e-000...0005 is 32,767 characters: 1e-5. The 7 right after it starts the next number.
    // One character less would give 1 and then 57; one more, 1e-57 and then 2.
    std::string number = "1e-" + std::string(32763, '0') + "5";
    ASSERT_EQ(number.size(), 32767u);
    std::string scene = "triangle { <" + number + "7, 2>, <4, 5, 6>, <7, 8, 9> }\n";
    conversion c = convert_text(scene);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_EQ(c.text,
              "0.000010 7.000000 2.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
              "9.000000\r\n");
}

// 70,000 surplus closing braces take the depth to -70,000: the triangle opened there is
// open (its depth is not 0) and takes its numbers, the texture after it is captured, and the
// group is written at the one brace that brings the depth back to exactly 0.
TEST(Extremes, SeventyThousandSurplusClosingBraces) {
    const std::size_t surplus = 70000;
    std::string scene = repeated("}", surplus) + one_triangle + " texture { T }" +
                        repeated("{", surplus + 1) + "}\n";
    conversion c = convert_text(scene);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_EQ(c.text, "T \r\n" + one_triangle_line);
}

TEST(Extremes, OnlyCarriageReturns) {
    conversion c = convert_text(std::string(std::size_t{1} << 20, '\r'));
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_EQ(c.text, "");
}

// Blocks that hold nothing but carriage returns do not end the input, and carriage returns
// inside words and numbers join their halves.
TEST(Extremes, CarriageReturnBlocksBeforeTheScene) {
    std::string scene = std::string(300000, '\r') + "tri\r\r\rangle { <1\r0, 2, 3>" +
                        std::string(70000, '\r') + " <4, 5, 6>, <7, 8, 9> }\r\n";
    conversion c = convert_text(scene);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_EQ(c.text,
              "10.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
              "9.000000\r\n");
}

constexpr std::size_t noise_size = 10u << 20;

TEST(Extremes, TenMegabytesOfBinaryNoise) {
    std::mt19937_64 random(20240611);
    std::string noise(noise_size, '\0');
    for (char& c : noise) {
        unsigned char b;
        do
            b = static_cast<unsigned char>(random());
        while (b == 0x1A);
        c = static_cast<char>(b);
    }
    conversion c = convert_text(noise);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_EQ(trelquin::check::check_raw_output(noise, c.text), "");
}

// Noise made of the scene's own pieces, so that many groups, triangles and textures come out
// of it, malformed in every way. No piece swallows a brace (a lone slash or t would take the
// character after it), so the braces written can be counted and kept near depth 0, and the
// groups close.
TEST(Extremes, TenMegabytesOfSceneNoise) {
    static const char* const pieces[] = {
        "triangle",  "triangle {", "texture",    "texture {", "{",    "}",         "}",
        "<",         ">",          ",",          " ",         "\n",   "\r\n",      "\t",
        "#declare ", "/* a { */",  "// } b\n",   "-",         ".",    "0",         "1",
        "2.5",       "-3",         "1e400",      "-INF",      "-NAN", "9.9999999", "1e35",
        "mesh",      "union {",    "smooth_",    "x",         "\"",   "e",         "+",
        "<1, 2, 3>", "<4 5 6 7>",  "<-0, .5, 8>"};
    std::mt19937_64 random(7);
    std::string scene;
    scene.reserve(noise_size + 64);
    long depth = 0;  // braces written so far, opened minus closed
    while (scene.size() < noise_size) {
        std::uint64_t r = random();
        if (r % 50 == 0) {
            unsigned char b = static_cast<unsigned char>(r >> 16);
            if (b != 0x1A && b != '{' && b != '}' && b != '/' && b != 't')
                scene.push_back(static_cast<char>(b));
            continue;
        }
        std::string_view piece = pieces[(r >> 8) % std::size(pieces)];
        if (depth > 1 && r % 2 == 0) piece = "}\n";
        if (depth < 0) piece = "{ ";
        for (char c : piece)
            depth += (c == '{') - (c == '}');
        scene += piece;
    }
    conversion c = convert_text(scene);
    EXPECT_EQ(c.outcome, run_outcome::complete);
    EXPECT_EQ(trelquin::check::check_raw_output(scene, c.text), "");
    EXPECT_GT(c.text.size(), std::size_t{1} << 20) << "the noise should give many lines";
}

}  // namespace
