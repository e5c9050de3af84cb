#include "scan/scanner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelquin {
namespace {

// Keeps the coordinates of every group closed, record by record.
class recording_sink final : public group_sink {
  public:
    void close_group(triangle_group& group) override {
        group.seal();
        std::vector<std::vector<double>> records;
        group.for_each_record(0, group.sealed(), [&](const triangle_rec& rec) {
            std::vector<double> c;
            for (int k = 0; k < 9; ++k)
                c.push_back(coordinate_value(group.coordinate(rec, k)));
            records.push_back(c);
        });
        groups.push_back(records);
        group.clear();
    }
    std::vector<std::vector<std::vector<double>>> groups;
};

struct scanned {
    scan_state st;
    std::vector<std::vector<std::vector<double>>> groups;  // closed: records, coordinates
    int next_char;  // what a further read would deliver: nothing must have been lost
};

// Small blocks by default, so that actions cross block boundaries.
scanned scan(const std::string& text, std::size_t block_size = 7) {
    scanned r;
    memory_reader reader(text.data(), text.size());
    char_source src(reader, {block_size});
    recording_sink sink;
    scan_scene(src, r.st, sink);
    r.groups = sink.groups;
    r.next_char = read_char(src);
    return r;
}

TEST(Scanner, EmptyInput) {
    scanned r = scan("");
    EXPECT_EQ(r.st.brace_depth, 0);
    EXPECT_TRUE(r.groups.empty());
    EXPECT_EQ(r.next_char, end_of_input);
}

TEST(Scanner, BraceDepthAfterSmallInputs) {
    struct row {
        const char* in;
        std::int64_t depth;
    } rows[] = {
        {"{", 1},
        {"{{}", 1},
        {"}", -1},
        {"}}}{", -2},
        {"t{", 0},    // the character after a 't' is consumed
        {"tri{", 0},  // so is the first one that departs from a keyword
        {"te{", 0},
        {"tex{", 0},
        {"{x{", 2},  // a word ends at the brace, which is read again
        {"word_with_under{", 1},
        {"/{", 0},     // a lone '/' consumes the next character
        {"/**/{", 1},  // '/', '*', '*', '/' is a complete comment
        {"/*/{", 0},   // '/', '*', '/' leaves it open
        {"/*/ {*/{", 1},
        {"/* /* */{", 1},  // comments do not nest
        {"/***/{", 1},
        {"/* ** x */{", 1},
        {"/* { */ {", 1},
        {"// {\n{", 1},  // a line comment ends with its line feed
        {"// {\r\n{", 1},
        {"// {", 0},                     // end of input inside a line comment
        {"/* {", 0},                     // and inside a block comment
        {"// a\n// {\n \t,// {\n{", 1},  // line comments one after the other
        {"// a\n\n/{", 0},               // and a lone '/' after them
        {"// a\n/", 0},
        {"// a\n//", 0},
        {"// a\n { // {\n{", 2},
        {"/* a * b **/{", 1},
        {"/* a */ */{", 0},  // what follows the end is read as ever: a lone '/'
        {"\"{\"", 1},        // quotes are not special
        {"\x80{\xff{", 2},
    };
    for (const row& r : rows)
        EXPECT_EQ(scan(r.in).st.brace_depth, r.depth) << r.in;
}

TEST(Scanner, KeywordsAreRecognisedOnlyAsWritten) {
    struct row {
        const char* in;
        bool triangle;
    } rows[] = {
        {"triangle", true},    {"triangles", true},        {"v2triangle", true},
        {" triangle ", true},  {"smooth_triangle", false}, {"Triangle", false},
        {"TRIANGLE", false},   {"xtriangle", false},       {"tr iangle", false},
        {"triangl", false},    {"#triangle", true},        {"\"triangle.inc\"", true},
        {"trtriangle", false},  // the second 't' is consumed by the first keyword test
        {"tri\rangle", true},   // a carriage return never reaches the scanner
    };
    for (const row& r : rows)
        EXPECT_EQ(scan(r.in).st.triangle_pending, r.triangle) << r.in;
}

TEST(Scanner, TextureNeedsAGroupAndNoDirective) {
    struct row {
        const char* in;
        bool texture;
    } rows[] = {
        {"texture", false},  // no group yet
        {"{triangle{}texture", true},
        {"{triangle{}textures", true},
        {"{triangle{}my_texture", false},
        {"{triangle{}TEXTURE", false},
        {"{triangle{}Texture", false},
        {"{triangle{} #declare T = texture", false},
        {"#include \"x.inc\" {triangle{}texture", false},  // the directive is still in force
        {"#declare A = 1; {} {triangle{}texture", true},   // a '}' back at depth 0 ended it
    };
    for (const row& r : rows)
        EXPECT_EQ(scan(r.in).st.texture_pending, r.texture) << r.in;
}

TEST(Scanner, DirectiveLastsUntilTheDepthReturnsToZero) {
    struct row {
        const char* in;
        bool directive;
    } rows[] = {
        {"#", true},
        {"#declare X = union { {} ", true},
        {"#declare X = union { {} }", false},
        {"#include \"a.inc\"", true},
        {"# {}", false},
        {"}#{}", true},  // depth -1, then 0 again at the '{', back to -1 at the '}'
        {"}#{}{}", true},
        {"}#{{}}", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(scan(r.in).st.in_directive, r.directive) << r.in;
}

TEST(Scanner, TriangleBodiesOpenRecords) {
    scanned r = scan("union { triangle { <1,2,3> } object { triangle { } } ");
    EXPECT_TRUE(r.st.group.exists());
    EXPECT_EQ(r.st.brace_depth, 1);
    EXPECT_EQ(r.st.triangle_depth, 0);
    EXPECT_FALSE(r.st.triangle_pending);
    EXPECT_TRUE(r.groups.empty());  // the group never closed
    scanned closed = scan("union { triangle { <1,2,3> } object { triangle { } } }");
    ASSERT_EQ(closed.groups.size(), 1u);
    ASSERT_EQ(closed.groups[0].size(), 2u);
    EXPECT_EQ(closed.groups[0][0], (std::vector<double>{1, 2, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(closed.groups[0][1], std::vector<double>(9, 0.0));
}

TEST(Scanner, TriangleDepthAndItsClose) {
    scanned open = scan("{ triangle { <");
    EXPECT_EQ(open.st.triangle_depth, 2);
    EXPECT_EQ(open.st.angle_depth, 1);
    scanned closed = scan("{ triangle { <1> } <");
    EXPECT_EQ(closed.st.triangle_depth, 0);
    EXPECT_EQ(closed.st.angle_depth, 0);  // '<' outside a triangle changes nothing
    scanned deep = scan("{ triangle { { } <");
    EXPECT_EQ(deep.st.triangle_depth, 2);  // only a brace below its depth closes it
    // A triangle body opened at depth 0 is not open.
    scanned zero = scan("} triangle { <1,2,3>");
    EXPECT_EQ(zero.st.triangle_depth, 0);
    EXPECT_TRUE(zero.st.group.exists());
    EXPECT_EQ(zero.st.angle_depth, 0);
    // Its record is still there, without the numbers; the group closes at the next brace
    // that brings the depth back to exactly 0.
    scanned zero_closed = scan("} triangle { <1,2,3> } { { }");
    ASSERT_EQ(zero_closed.groups.size(), 1u);
    EXPECT_EQ(zero_closed.groups[0], std::vector<std::vector<double>>(1, std::vector<double>(9)));
}

TEST(Scanner, SlashEatsTheCharacterAfterIt) {
    scanned r = scan("{ triangle { <1/2, 3, 4> } }");
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0], (std::vector<std::vector<double>>{{1, 3, 4, 0, 0, 0, 0, 0, 0}}));
}

TEST(Scanner, DigitsEndWordsAndReachTheNumberAction) {
    scanned r = scan("{ triangle { <point1, v2triangle 7> } }");
    ASSERT_EQ(r.groups.size(), 1u);
    // v2triangle: the word v ends at the 2, the 2 is stored, and the keyword that follows
    // starts a pending triangle.
    EXPECT_EQ(r.groups[0], (std::vector<std::vector<double>>{{1, 2, 7, 0, 0, 0, 0, 0, 0}}));
    EXPECT_TRUE(r.st.triangle_pending);
}

TEST(Scanner, WordsAcrossBlockBoundaries) {
    // Words, comments and keywords of every length and position against 7-byte blocks.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += std::string(static_cast<std::size_t>(i % 11), 'w') + " {";
    text += " /* a comment that spans many blocks */ // and a line one\n";
    text += "triangle";
    scanned r = scan(text);
    EXPECT_EQ(r.st.brace_depth, 40);
    EXPECT_TRUE(r.st.triangle_pending);
}

TEST(Scanner, BracesAmidLongRunsOfSceneText) {
    // Runs of scene text far longer than the looks at it, with braces of their own that only
    // change the depth; around them the braces that do more.
    const std::string object = " sphere { <0, 0, 0>, 1 pigment { rgb <1, 1, 1> } } ";
    const std::string run = object + object + object + std::string(70, ' ') + object;
    const std::string blanks(100, ' ');
    struct row {
        std::string in;
        std::size_t groups;
        std::int64_t depth;
        bool directive, texture, group_open;
    } rows[] = {
        {"union { triangle { <1,2,3> } " + run, 0, 1, false, false, true},
        {"union { triangle { <1,2,3> } " + run + "}" + run, 1, 0, false, false, false},
        {"union { triangle { <1,2,3> } } " + run + "union { triangle { <4,5,6> } " + run + "}", 2,
         0, false, false, false},
        // A '}' back at depth 0 ends the directive, here the sphere's.
        {"#declare X = " + run + "{ triangle { } texture", 0, 1, false, true, true},
        {"#declare X = union { " + run + "{ triangle { } texture", 0, 2, true, false, true},
        // Below 0, only a '}' that brings the depth back to exactly 0 ends it.
        {"}}" + run + "#" + run + "{{", 0, 0, true, false, false},
        {"}}" + run + "#" + run + "{{{}", 0, 0, false, false, false},
        // A texture pending in a group takes the next '{', however far.
        {"union { triangle { <1,2,3> } texture" + blanks + "{ pigment { rgb 1 } } " + run, 0, 1,
         false, false, true},
        {"union { triangle { <1,2,3> } texture" + run + "}", 1, 0, false, false, false},
        // Between groups the braces only count, however many and however far: a group
        // opened at depth 1 closes only when the depth is back at 0.
        {std::string(5000, '{') + run + std::string(4999, '}') + "union { triangle { <1,2,3> } }",
         0, 1, false, false, true},
        {std::string(5000, '{') + run + std::string(4999, '}') + "union { triangle { <1,2,3> } } }",
         1, 0, false, false, false},
        {std::string(5000, '{') + run + "union { triangle { <1,2,3> } }", 0, 5000, false, false,
         true},
        // What a 't' or a lone '/' takes is no brace; a directive's '}' counts as ever.
        {"{ {" + run + "t{" + run + "/{" + run, 0, 2, false, false, false},
        {"{" + run + "#declare X = {" + run + "} }" + run + "{", 0, 1, false, false, false},
    };
    for (const row& r : rows) {
        for (std::size_t block : {std::size_t{7}, std::size_t{1} << 16}) {
            const scanned s = scan(r.in, block);
            EXPECT_EQ(s.groups.size(), r.groups) << block << ": " << r.in;
            EXPECT_EQ(s.st.brace_depth, r.depth) << block << ": " << r.in;
            EXPECT_EQ(s.st.in_directive, r.directive) << block << ": " << r.in;
            EXPECT_EQ(s.st.texture_pending, r.texture) << block << ": " << r.in;
            EXPECT_EQ(s.st.group.exists(), r.group_open) << block << ": " << r.in;
        }
    }
    // A pending triangle takes the next '{', however far, and its numbers.
    for (std::size_t block : {std::size_t{7}, std::size_t{1} << 16}) {
        const scanned s = scan("triangle" + blanks + "sphere { <7, 8, 9>, 1 } " + run, block);
        ASSERT_EQ(s.groups.size(), 1u);
        EXPECT_EQ(s.groups[0], (std::vector<std::vector<double>>{{7, 8, 9, 0, 0, 0, 0, 0, 0}}));
    }
}

}  // namespace
}  // namespace trelquin
