// Triangle bodies read in large blocks, where the common form of a body is taken at once:
// every way out of that form must leave what the character-by-character turns leave.
#include "scan/vertex_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scene_support.hpp"

namespace trelquin {
namespace {

constexpr std::size_t large_block = std::size_t{1} << 16;

struct body_case {
    const char* body;      // between "triangle {" and "}"
    const char* expected;  // the triangle line, worked out by hand
};

void PrintTo(const body_case& c, std::ostream* os) {
    *os << '"' << c.body << '"';
}

class TriangleBodyTable : public ::testing::TestWithParam<body_case> {};

TEST_P(TriangleBodyTable, WritesTheCornersOfTheRules) {
    const body_case& c = GetParam();
    // The padding puts the body far from the end of the block, as most bodies are.
    const std::string text =
        std::string("union { triangle {") + c.body + "} }" + std::string(300, ' ') + "\n";
    EXPECT_EQ(convert_in_blocks(text, large_block).out, std::string(c.expected) + "\r\n") << c.body;
    EXPECT_EQ(convert_in_blocks(text, large_block, 2).out, std::string(c.expected) + "\r\n")
        << "found ahead: " << c.body;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, TriangleBodyTable,
    ::testing::Values(
        body_case{" <1, 2, 3>, <4, 5, 6>, <7, 8, 9> ",
                  "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
                  "9.000000"},
        body_case{"<-0.5,\t.25,-.125>\n<5.,007.5,-0>,<1234.567891,-9999.999999,0.000001>",
                  "-0.500000 0.250000 -0.125000 5.000000 7.500000 -0.000000 1234.567891 "
                  "-9999.999999 0.000001"},
        // Seven decimals, eight digits before the point, an exponent: other forms of number.
        body_case{"<1.2345678, 12345678.5, 1e2>, <4, 5, 6>, <7, 8, 9>",
                  "1.234568 12345678.500000 100.000000 4.000000 5.000000 6.000000 7.000000 "
                  "8.000000 9.000000"},
        // A number right after another: the minus sign starts the next one.
        body_case{"<1-2, 3>, <4, 5, 6>, <7, 8, 9>",
                  "1.000000 -2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
                  "9.000000"},
        // Two numbers, then four: the next vector completes the corner and loses the rest.
        body_case{"<1,2>, <3,4,5>, <6,7,8>, <9,10,11>",
                  "1.000000 2.000000 3.000000 6.000000 7.000000 8.000000 9.000000 10.000000 "
                  "11.000000"},
        body_case{"<1,2,3,4>, <5,6,7>, <8,9,10>, <11,12,13>",
                  "1.000000 2.000000 3.000000 5.000000 6.000000 7.000000 8.000000 9.000000 "
                  "10.000000"},
        // A name, a plus sign, a lone minus sign and a lone point, digits after a name.
        body_case{"<x, 1, 2>, <+3, 4>, <-, ., 5>, <point7, 8, 9>",
                  "1.000000 2.000000 3.000000 0.000000 0.000000 5.000000 7.000000 8.000000 "
                  "9.000000"},
        // The point that no digit follows, and a second point.
        body_case{"<1.2.3, 4, 5>, <6, 7, 8>, <9, 10, 11>",
                  "1.200000 0.300000 4.000000 6.000000 7.000000 8.000000 9.000000 10.000000 "
                  "11.000000"},
        // A slash consumes the character after it; a factor outside the brackets is dropped.
        body_case{"2*<1/25, 3, 4>, <5, 6, 7>, <8, 9, 10>",
                  "1.000000 5.000000 3.000000 5.000000 6.000000 7.000000 8.000000 9.000000 "
                  "10.000000"},
        // Fewer than nine numbers: the rest stays 0.
        body_case{"<1, 2, 3>, <4, 5",
                  "1.000000 2.000000 3.000000 4.000000 5.000000 0.000000 0.000000 0.000000 "
                  "0.000000"},
        // Long runs of blanks between the numbers and brackets.
        body_case{"<1,                                                                     "
                  "                                                                        "
                  "2, 3>, <4, 5, 6>,                                                       "
                  "                                                     <7, 8, 9>",
                  "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
                  "9.000000"},
        // Numbers after long runs of blanks, far from the brackets.
        body_case{"<                                                           1234.567, 2, 3>, "
                  "<4, 5,                                                    -0.015625, 6>, "
                  "<7, 8, 9>",
                  "1234.567000 2.000000 3.000000 4.000000 5.000000 -0.015625 7.000000 8.000000 "
                  "9.000000"},
        // A nested '<': the numbers after the first '>' are still inside brackets and fill
        // the second corner.
        body_case{"<<1, 2, 3>, 4, 5, 6>, <7, 8, 9>",
                  "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
                  "9.000000"}));

TEST(TriangleBody, TextureAfterTheVectorsIsTheTrianglesOwn) {
    const std::string text =
        "union { triangle { <1, 2, 3>, <4, 5, 6>, <7, 8, 9> texture { T } } }" +
        std::string(200, ' ');
    EXPECT_EQ(convert_in_blocks(text, large_block).out,
              "T \r\n1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
              "9.000000\r\n");
}

TEST(TriangleBody, StateAfterABodyIsThatOfTheTurns) {
    // After a complete body every further number is dropped until the next triangle.
    const std::string text =
        "union { triangle { <1, 2, 3>, <4, 5, 6>, <7, 8, 9> }" + std::string(200, ' ');
    const converted r = convert_in_blocks(text, large_block);
    EXPECT_EQ(r.st.angle_depth, 0);
    EXPECT_EQ(r.st.vertex_index, 3);
    EXPECT_EQ(r.st.component_index, 0);
    EXPECT_EQ(r.st.triangle_depth, 0);
    EXPECT_EQ(r.st.brace_depth, 1);
}

// Random bodies made of the pieces that decide where the common form ends, read once in
// one large block (the body taken at once wherever it can be) and once a byte at a time (the
// turns one by one): the output and the state must agree.
std::string random_body(std::mt19937_64& rng) {
    static const char* const pieces[] = {
        "<",        ">",       ", ",  ",", " ", "\n",    "\t",  "  ",      "-",      ".",    "+",
        "x",        "e5",      "E",   "/", "*", "1.2.3", "--1", "-.5",     "5.",     "0",    "007",
        "12345678", "1234567", "1e3", "t", "{", "}",     "#",   "/* c */", "// c\n", "\r\n", "\0",
    };
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> digits(0, 9);
    std::uniform_int_distribution<int> length(0, 8);
    // Half the bodies hold nothing but the common form's pieces, short numbers mostly, with
    // runs of blanks of any length, so that numbers and brackets fall at every distance
    // from each other.
    const bool common_only = digits(rng) < 5;
    // Now and then a value whose word is no decimal word, which the body keeps among the
    // doubles of its group, or one next to the largest decimal word.
    static const char* const large[] = {"17592186.044416",
                                        "-17592186.044415",
                                        "56438300.123456",
                                        "-5.64383e+07",
                                        "1e12",
                                        "123456789012.5",
                                        "4e400",
                                        "-INF",
                                        "NAN"};
    auto number = [&] {
        if (digits(rng) == 0 && digits(rng) < 5)
            return std::string(large[static_cast<std::size_t>(length(rng)) % std::size(large)]);
        const int longest = common_only ? 6 : 8;
        std::string n;
        if (digits(rng) < 4) n += '-';
        for (int i = length(rng) % (longest + 1); i > 0; --i)
            n += static_cast<char>('0' + digits(rng));
        if (digits(rng) < 8) {
            n += '.';
            for (int i = length(rng) % (longest + 1); i > 0; --i)
                n += static_cast<char>('0' + digits(rng));
        }
        return n;
    };
    std::string body;
    if (common_only) {
        // Three vectors of three numbers with random separators, long runs of blanks among
        // them, and now and then a piece of any kind in place of a bracket or a number.
        auto separator = [&] {
            static const char* const separators[] = {"", " ", ", ", ",", "\n", "\t", ",\n  "};
            const int s = digits(rng);
            if (s == 9)
                return std::string(std::uniform_int_distribution<std::size_t>(1, 90)(rng), ' ');
            return std::string(separators[static_cast<std::size_t>(s) % 7]);
        };
        auto maybe = [&](const std::string& usual) {
            if (std::uniform_int_distribution<int>(0, 29)(rng) != 0) return usual;
            const char* p = pieces[piece(rng)];
            return p[0] == '\0' ? std::string(1, '\0') : std::string(p);
        };
        for (int v = 0; v < 3; ++v) {
            body += separator() + maybe("<");
            for (int k = 0; k < 3; ++k)
                body += separator() + maybe(number());
            body += separator() + maybe(">");
        }
        return body + separator();
    }
    const int n = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < n; ++i) {
        const int k = kind(rng);
        if (k < 4) {
            body += number();
        } else if (k < 7) {
            // Mostly the common form: brackets and separators.
            static const char* const common[] = {"<", ">", ", ", " "};
            body += common[static_cast<std::size_t>(digits(rng)) % 4];
        } else {
            const char* p = pieces[piece(rng)];
            body += p[0] == '\0' ? std::string(1, '\0') : std::string(p);
        }
    }
    return body;
}

TEST(TriangleBody, RandomBodiesAgreeWithTheTurnsOneByOne) {
    std::mt19937_64 rng(20261222);
    for (int round = 0; round < 3000; ++round) {
        std::string text = "union {\n";
        const int triangles = std::uniform_int_distribution<int>(1, 6)(rng);
        // Between one body and the next keyword: mostly blanks, sometimes what ends the run
        // of triangles in a row (another word, a comment, the end of the group and a new one).
        static const char* const between[] = {"\n  ", " ",          "",         "\n", "\t",  "s ",
                                              "/**/", "}\nunion {", "} union{", "x",  "tri", "{"};
        static const char* const openings[] = {"triangle {",  "triangle{",   "triangle\n{",
                                               "triangles {", "triangle t{", "trianglx {",
                                               "triangl {"};
        std::uniform_int_distribution<std::size_t> pick_between(0, std::size(between) - 1);
        std::uniform_int_distribution<std::size_t> pick_opening(0, 19);
        for (int t = 0; t < triangles; ++t) {
            // Runs of blanks put bodies at every distance from the end of the block.
            text += std::string(std::uniform_int_distribution<std::size_t>(0, 150)(rng), ' ');
            text += between[pick_between(rng)];
            const std::size_t o = pick_opening(rng);
            text += openings[o < std::size(openings) ? o : 0];
            text += random_body(rng) + "}";
        }
        text += "\n}\n";
        const converted whole = convert_in_blocks(text, large_block);
        const converted bytewise = convert_in_blocks(text, 1);
        ASSERT_NO_FATAL_FAILURE(expect_same(whole, bytewise, text));
        // Blocks that end inside bodies, at every offset.
        const std::size_t block = std::uniform_int_distribution<std::size_t>(2, 400)(rng);
        ASSERT_EQ(convert_in_blocks(text, block).out, bytewise.out) << block << "\n" << text;
        // The bodies found ahead, in large blocks and in small ones.
        const converted found = convert_in_blocks(text, large_block, 2);
        ASSERT_EQ(found.out, bytewise.out) << "found ahead\n" << text;
        ASSERT_EQ(found.st.vertex_index, bytewise.st.vertex_index) << text;
        ASSERT_EQ(found.st.component_index, bytewise.st.component_index) << text;
        ASSERT_EQ(convert_in_blocks(text, block, 2).out, bytewise.out) << block << "\n" << text;
    }
}

// n random digits.
std::string random_digits(std::mt19937_64& rng, int n) {
    std::uniform_int_distribution<int> digit(0, 9);
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + digit(rng));
    return s;
}

// A mesh of `triangles` triangles, each of nine numbers from `number`.
template <class Number>
std::string mesh_of(int triangles, Number&& number) {
    std::string text = "mesh {\n";
    for (int t = 0; t < triangles; ++t) {
        text += "  triangle { ";
        for (int v = 0; v < 3; ++v) {
            text += v == 0 ? "<" : ", <";
            for (int k = 0; k < 3; ++k)
                text += (k == 0 ? "" : ", ") + number();
            text += ">";
        }
        text += " }\n";
    }
    return text + "}\n";
}

// The text reads as the turns read it, in one large block and in blocks that end inside
// bodies, by the scan itself and with the bodies found ahead.
void expect_mesh_as_the_turns_read_it(const std::string& text, std::mt19937_64& rng) {
    const converted bytewise = convert_in_blocks(text, 1);
    const converted whole = convert_in_blocks(text, large_block);
    ASSERT_NO_FATAL_FAILURE(expect_same(whole, bytewise, text));
    const std::size_t block = std::uniform_int_distribution<std::size_t>(100, 3000)(rng);
    ASSERT_EQ(convert_in_blocks(text, block).out, bytewise.out) << block;
    ASSERT_EQ(convert_in_blocks(text, large_block, 2).out, bytewise.out) << "found ahead";
    ASSERT_EQ(convert_in_blocks(text, block, 2).out, bytewise.out) << block << " found ahead";
}

// A mesh in "%.6f" with now and then a text of another form: more decimals (with 49 and 50
// after the sixth, and the tie 4.5953735, whose double rounds it down), an exponent, a value
// too large for a decimal word. The bodies are read with six decimals, and those texts
// declined and read with steady lengths; where they come thick enough, a window turns to
// steady lengths. The exponent forms of the tiny values that "%g" writes among them are
// zero by their form, from an exponent of 7 more than the digits before the point on, and
// just short of that they are not (5e-07 and 0.5e-6 are the tie of the sixth decimal). They
// must read as the turns read them, in the scan and in the finders.
TEST(TriangleBody, SixDecimalsWithTextsOfOtherFormsAgreesWithTheTurns) {
    std::mt19937_64 rng(20261224);
    std::uniform_int_distribution<int> digit(0, 9);
    auto digits = [&](int n) { return random_digits(rng, n); };
    const char* others[] = {"4.5953735",     "-0.0000005",    "0.00000049",   "12.34567850",
                            "99999.9999995", "1.5e-9",        "-2.5E+3",      "12345678.25",
                            "1e300",         "123456.123456", "-1.74005e-08", "9.99999e-8",
                            "5e-07",         "-5.1e-07",      "0.5e-6",       "123e-9",
                            "123e-10",       "1.23457e-05",   "-0e-9",        "1e-0009"};
    std::uniform_int_distribution<std::size_t> other(0, std::size(others) - 1);
    for (const int rarity : {400, 40, 8}) {
        auto number = [&]() -> std::string {
            if (std::uniform_int_distribution<int>(0, rarity - 1)(rng) == 0) {
                if (digit(rng) < 5) return others[other(rng)];
                const int tail = std::uniform_int_distribution<int>(1, 12)(rng);
                return digits(1 + digit(rng) % 4) + "." + digits(6) +
                       (digit(rng) < 5 ? "49" : "50") + digits(tail);
            }
            std::string n = digit(rng) < 4 ? "-" : "";
            return n + digits(1 + digit(rng) % 5) + "." + digits(6);
        };
        const std::string text = mesh_of(600, number);
        ASSERT_NO_FATAL_FAILURE(expect_mesh_as_the_turns_read_it(text, rng));
    }
}

// A mesh whose numbers are of any length, short and long at random, as where number styles
// are mixed: past the first bodies, they are read with mixed lengths (text_length_watch),
// the numbers of 17 to 32 bytes without a branch of their own. They must read as the turns
// read them, in the scan and in the finders, and where blocks end inside bodies.
TEST(TriangleBody, MeshOfMixedLengthsAgreesWithTheTurns) {
    std::mt19937_64 rng(20261223);
    std::uniform_int_distribution<int> digit(0, 9);
    auto digits = [&](int n) { return random_digits(rng, n); };
    // Lengths around 16 and 32 bytes, where the two ways part; tails of 49 and 50 after the
    // sixth decimal, which go the exact way; an exponent now and then.
    auto number = [&]() -> std::string {
        std::string n = digit(rng) < 4 ? "-" : "";
        const int whole = std::uniform_int_distribution<int>(0, 5)(rng);
        n += digits(whole) + ".";
        switch (digit(rng)) {
            case 0:
                return n + digits(6);
            case 1:
                return n + digits(6) + (digit(rng) < 5 ? "49" : "50") + digits(digit(rng));
            case 2:
                return n + digits(3) + "e-" + digits(2);
            default: {
                // From 1 to 40 digits after the point: the text reaches 16 or 32 bytes at
                // most lengths of its whole part and sign.
                const int fraction = std::uniform_int_distribution<int>(1, 40)(rng);
                return n + digits(fraction);
            }
        }
    };
    for (int round = 0; round < 6; ++round) {
        const std::string text = mesh_of(400, number);
        ASSERT_NO_FATAL_FAILURE(expect_mesh_as_the_turns_read_it(text, rng));
    }
}

// Where the finder looks: right after every opening brace that follows the word triangle
// and white space within the block, and it keeps the bodies read whole in their common form,
// each as long as the body reader takes it (its last '>' may end the block). Anything else is
// left to the scan, and so is a body whose last number reaches the end of the block, which
// the next block may go on with.
TEST(FindBodies, PlacesAndLengths) {
    struct row {
        std::string block;
        std::vector<std::pair<std::size_t, std::size_t>> found;  // start, length
    } rows[] = {
        {"triangle { <1,2,3>, <4,5,6>, <7,8,9> } x", {{10, 26}}},
        {"triangle{<1,2,3><4,5,6>}", {}},
        {"triangle { triangle{<1,2,3>\n\t<4,5,6>,<7,8,9>} }triangle\n\t {<0,0,0><0,0,0><0,0,0>",
         {{20, 24}, {59, 21}}},
        {"triangle{<1,2,3>,<4,5,6>,<7,8,9", {}},
        {"triangle{<1,2,3>,<4,5,6>,<7,8,9.1234567>}", {{9, 31}}},
        {"triangle{<1,2.5e-3,3>,<4,5,6>,<7,8,-0.49999999999999994>}", {{9, 47}}},
        // Numbers whose words are doubles are found too (see below).
        {"triangle{<1,2,3>,<4,5,6>,<7,8,1e300>}", {{9, 27}}},
        {"triangle{<1,2,3>,<4,5,-INF>,<7,8,9>}", {{9, 26}}},
        {"triangle{<1,2,3>,<4,5,6>,<7,8,9>texture{}}", {{9, 23}}},
        // Braces after other words, or after a comment, or whose word begins before the
        // block, are not looked into: the scan reads those bodies.
        {"sphere{<1,2,3>,<4,5,6>,<7,8,9>} {<1,2,3>,<4,5,6>,<7,8,9>}", {}},
        {"triangle /* */ {<1,2,3>,<4,5,6>,<7,8,9>}", {}},
        {"angle {<1,2,3>,<4,5,6>,<7,8,9>}", {}},
        {"{<1,2,3>,<4,5,6>,<7,8,9>}", {}},
        // Any word that ends so counts: the scan tells what the brace opens.
        {"smooth_triangle {<1,2,3>,<4,5,6>,<7,8,9>}", {{17, 23}}},
    };
    for (const row& r : rows) {
        std::string storage = " " + r.block + std::string(block_padding, '\0');
        const auto* first = reinterpret_cast<const unsigned char*>(storage.data()) + 1;
        std::vector<found_body> out;
        std::vector<coordinate_word> doubles;
        find_bodies(first, first + r.block.size(), out, doubles);
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const found_body& b : out)
            got.emplace_back(static_cast<std::size_t>(b.start - first), b.length);
        EXPECT_EQ(got, r.found) << r.block;
    }
}

// A number whose word is a double goes to the block's table, its slot marked as a group's
// slots are with its place there; a body left to the scan leaves nothing in the table.
TEST(FindBodies, KeepsDoublesInTheBlocksTable) {
    const std::string text =
        "triangle{<1,2,3>,<4,-2e7,6>,<7,8,1e300>} triangle{<-INF,0,0>,<0,0,0>,<0,0,9e99} "
        "triangle{<1,2,3>,<4,5,6>,<7,8,9>}";
    std::string storage = text + std::string(block_padding, '\0');
    const auto* first = reinterpret_cast<const unsigned char*>(storage.data());
    std::vector<found_body> out;
    std::vector<coordinate_word> doubles;
    find_bodies(first, first + text.size(), out, doubles);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].doubles, 2);
    EXPECT_EQ(out[1].doubles, 0);
    const std::vector<coordinate_word> expected = {std::bit_cast<coordinate_word>(-2e7),
                                                   std::bit_cast<coordinate_word>(1e300)};
    EXPECT_EQ(doubles, expected);
    triangle_rec rec{};
    std::memcpy(rec.slots, out[0].slots, sizeof out[0].slots);
    EXPECT_EQ(rec.slot(4), record_slot::of_double(0));
    EXPECT_EQ(rec.slot(8), record_slot::of_double(1));
    EXPECT_EQ(rec.slot(3), record_slot::of_decimal(scaled_decimal_word(4000000, false)));
}

// A finder told that the scan has overtaken its block stops within 16 bodies and keeps none;
// one whose block is still ahead of the scan finds them all.
TEST(FindBodies, StopsOnceTheBlockIsOvertaken) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "triangle { <1,2,3>, <4,5,6>, <7,8,9> }\n";
    std::string storage = text + std::string(block_padding, '\0');
    const auto* first = reinterpret_cast<const unsigned char*>(storage.data());
    std::atomic<std::uint64_t> taken{3};
    std::vector<found_body> out;
    std::vector<coordinate_word> doubles;
    const search_watch ahead(taken, 3);
    find_bodies(first, first + text.size(), out, doubles, &ahead);
    EXPECT_EQ(out.size(), 40u);
    const search_watch overtaken(taken, 2);
    find_bodies(first, first + text.size(), out, doubles, &overtaken);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace trelquin
