// Raw lines: which lines are triangles, textures or blank, the number words, the messages of
// the lines that do not read, and lines that cross the reader's blocks.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/failure.hpp"
#include "mesh/number_word.hpp"
#include "mesh/raw_reader.hpp"
#include "mesh_support.hpp"

namespace {

using namespace trelquin::mesh;

struct number_case {
    const char* word;
    double value;
};

TEST(NumberWord, ReadsTheNearestDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    const number_case cases[] = {
        {"1", 1},
        {"-2.5", -2.5},
        {".5", 0.5},
        {"5.", 5},
        {"+4E2", 400},
        {"1e-3", 0.001},
        {"0.1", 0.1},
        {"-0.000000", -0.0},
        {"-INF", -inf},
        {"+INF", inf},
        {"Infinity", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: the tie goes to the even one
    };
    for (const number_case& c : cases) {
        double v = 12345;
        ASSERT_TRUE(read_number_word(c.word, v)) << c.word;
        EXPECT_EQ(v, c.value) << c.word;
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.word;
    }
}

TEST(NumberWord, BelowTheRangeIsAZeroWithItsSign) {
    double v = 1;
    ASSERT_TRUE(read_number_word("1e-400", v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(std::signbit(v));
    ASSERT_TRUE(read_number_word("-0.0000e-999999999999", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(std::signbit(v));
}

TEST(NumberWord, NanKeepsItsSign) {
    double v = 0;
    ASSERT_TRUE(read_number_word("-NAN", v));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_TRUE(std::signbit(v));
    ASSERT_TRUE(read_number_word("+nan", v));
    EXPECT_TRUE(std::isnan(v));
}

TEST(NumberWord, RefusesWhatIsNotWhollyANumber) {
    for (const char* word : {"", "+", "-", ".", "1e", "1e+", "1.2.3", "+-1", "++1", "0x10", "1,",
                             "abc", " 1", "1 ", "--1", "1/2", "e5", "INFx"}) {
        double v = 7;
        EXPECT_FALSE(read_number_word(word, v)) << '"' << word << '"';
        EXPECT_EQ(v, 7) << word;
    }
}

raw_line classify(std::string_view text) {
    raw_line line;
    classify_line(text, 1, line);
    return line;
}

TEST(ClassifyLine, TrianglesTexturesAndBlankLines) {
    struct line_case {
        std::string text;
        raw_line::kind what;
        std::string kept;  // the text kept, for a texture line
    };
    const std::vector<line_case> cases = {
        {"1 2 3 4 5 6 7 8 9", raw_line::kind::triangle, ""},
        {"\t -1\t2 3  4 5 6 7 8 .9 \r", raw_line::kind::triangle, ""},
        {"+1 2 3 4 5 6 7 8 9", raw_line::kind::triangle, ""},
        {"pigment { color rgb <1, 0.5, 0> } \r", raw_line::kind::texture,
         "pigment { color rgb <1, 0.5, 0> } "},
        {"  Object1", raw_line::kind::texture, "  Object1"},
        {"INF 1 2 3 4 5 6 7 8", raw_line::kind::texture, "INF 1 2 3 4 5 6 7 8"},
        {"", raw_line::kind::texture, ""},    // an empty texture body
        {"\r", raw_line::kind::texture, ""},  // the same with CR LF
        {" ", raw_line::kind::blank, ""},
        {" \t\r", raw_line::kind::blank, ""},
        {"\r\r", raw_line::kind::blank, ""},
    };
    for (const line_case& c : cases) {
        const raw_line line = classify(c.text);
        EXPECT_EQ(line.what, c.what) << '"' << c.text << '"';
        if (c.what == raw_line::kind::texture) {
            EXPECT_EQ(line.text, c.kept) << c.text;
        }
    }
}

TEST(ClassifyLine, KeepsEachWordAsWrittenWithItsValue) {
    const raw_line line = classify("0.000000 -1.5 2e3\t+4 5. -INF 1e400 -0.000000 7\r");
    ASSERT_EQ(line.what, raw_line::kind::triangle);
    const char* words[] = {"0.000000", "-1.5",  "2e3",       "+4", "5.",
                           "-INF",     "1e400", "-0.000000", "7"};
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0, -1.5, 2000, 4, 5, -inf, inf, -0.0, 7};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(line.triangle.words[i], words[i]);
        EXPECT_EQ(line.triangle.values[i], values[i]) << i;
    }
}

TEST(ClassifyLine, TheLinesThatDoNotReadSayWhy) {
    struct bad_case {
        std::string text;
        std::string detail;
    };
    const std::vector<bad_case> cases = {
        {"1 2 3", "3 numbers where a triangle has 9"},
        {"1", "1 number where a triangle has 9"},
        {"1 2 3 4 5 6 7 8 9 10", "10 numbers where a triangle has 9"},
        {"1 2 3 4 5 6 7 8", "8 numbers where a triangle has 9"},
        {"1 2 x 4 5 6 7 8 9", "\"x\" is not a number"},
        {"1 2 3 4 5 6 7 8 9 pigment", "\"pigment\" is not a number"},
        {"-foo", "\"-foo\" is not a number"},
        {"1 2 3 4 5 6 7 8 1.2.3", "\"1.2.3\" is not a number"},
        {std::string("1 2\0003", 5), "\"2\\x003\" is not a number"},
        {"1 \"2\\", "\"\\x222\\x5C\" is not a number"},
        {"1 " + std::string(50, '7') + "x", "\"" + std::string(40, '7') + "...\" is not a number"},
    };
    for (const bad_case& c : cases) {
        raw_line line;
        try {
            classify_line(c.text, 42, line);
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const failure& f) {
            EXPECT_EQ(f.what, failure::kind::bad_line);
            EXPECT_EQ(f.line, 42u);
            EXPECT_EQ(f.detail, c.detail) << c.text;
        }
    }
}

std::vector<raw_line> read_all(const std::string& text, std::size_t piece, std::size_t block,
                               std::vector<std::string>& texts) {
    mesh_support::text_source source(text, piece);
    raw_reader reader(source, block);
    std::vector<raw_line> lines;
    raw_line line;
    while (reader.next(line)) {
        lines.push_back(line);
        texts.emplace_back(line.text);  // the views last until the next line only
    }
    return lines;
}

TEST(RawReader, LinesCrossPiecesAndBlocksAndTheLastNeedsNoLineFeed) {
    const std::string long_texture(300, 'p');
    const std::string text =
        "tex one\r\n1 2 3 4 5 6 7 8 9\r\n\n" + long_texture + "\n  \n1 2 3 4 5 6 7 8 9.5";
    for (std::size_t piece : {1, 3, 7, 64, 1 << 20}) {
        for (std::size_t block : {16, 100, 1 << 20}) {
            std::vector<std::string> texts;
            const std::vector<raw_line> lines = read_all(text, piece, block, texts);
            ASSERT_EQ(lines.size(), 6u) << piece << " " << block;
            EXPECT_EQ(lines[0].what, raw_line::kind::texture);
            EXPECT_EQ(texts[0], "tex one");
            EXPECT_EQ(lines[1].what, raw_line::kind::triangle);
            EXPECT_EQ(lines[2].what, raw_line::kind::texture);
            EXPECT_EQ(texts[2], "");
            EXPECT_EQ(texts[3], long_texture);
            EXPECT_EQ(lines[4].what, raw_line::kind::blank);
            EXPECT_EQ(lines[5].what, raw_line::kind::triangle);
            EXPECT_EQ(lines[5].triangle.values[8], 9.5);
            EXPECT_EQ(lines[5].number, 6u);
        }
    }
}

TEST(RawReader, AnEmptyInputHasNoLineAndAFinalLineFeedEndsTheLastLine) {
    std::vector<std::string> texts;
    EXPECT_TRUE(read_all("", 1, 16, texts).empty());
    EXPECT_EQ(read_all("a\n", 1, 16, texts).size(), 1u);
    EXPECT_EQ(read_all("a\n\n", 1, 16, texts).size(), 2u);
}

TEST(RawReader, AFailureNamesTheLineItCameFrom) {
    mesh_support::text_source source("t\n1 2 3 4 5 6 7 8 9\r\n\r\n1 2 3 4 5 6 7 8\n", 5);
    raw_reader reader(source, 16);
    raw_line line;
    try {
        while (reader.next(line)) {
        }
        ADD_FAILURE() << "no failure";
    } catch (const failure& f) {
        EXPECT_EQ(f.line, 4u);
        EXPECT_EQ(f.detail, "8 numbers where a triangle has 9");
    }
}

}  // namespace
