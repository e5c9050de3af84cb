// Texture bodies taken by the scan, read as it needs them or found ahead: which records get
// a text, the text itself, and the state a closed group leaves.
#include "scan/texture_capture.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "scene_support.hpp"

namespace trelquin {
namespace {

// Small blocks, so that bodies cross them.
std::string convert_text(const std::string& text, scan_state* state = nullptr) {
    return scan_to_text(text, 5, 0, state);
}

const std::string zeros =
    "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\r\n";

TEST(TextureCapture, TextureAfterTrianglesReachesOnlyRecordsWithoutText) {
    std::string in =
        "{triangle{texture{A}} triangle{} texture{B} triangle{} texture{C} texture{D}}";
    EXPECT_EQ(convert_text(in), "A\r\n" + zeros + "B\r\n" + zeros + "C\r\n" + zeros);
}

TEST(TextureCapture, LaterTextureOfAnOpenTriangleReplacesTheEarlier) {
    // The next group's B is the text written last: no texture line of its own.
    std::string in = "{triangle{texture{A} texture{B} <1,1,1>} texture{C}} {triangle{texture{B}}}";
    EXPECT_EQ(convert_text(in),
              "B\r\n1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 "
              "0.000000 0.000000\r\n" +
                  zeros);
}

TEST(TextureCapture, ZeroByteEndsTheText) {
    static const char bytes[] = "{triangle{texture{ab\0c{d}\n}}}";
    std::string in(bytes, sizeof bytes - 1);
    EXPECT_EQ(convert_text(in), "ab\r\n" + zeros);
}

TEST(TextureCapture, BodyIsFoldedAndKeepsNestedBraces) {
    std::string in = "{ triangle { } texture {\n    pigment {\n      color red 1\n    }\n  }\n}";
    EXPECT_EQ(convert_text(in), "pigment { color red 1 } \r\n" + zeros);
}

TEST(GroupClose, LeavesTheOtherFieldsAlone) {
    scan_state st;
    convert_text("{triangle{<1,2,3><4} texture} {", &st);
    EXPECT_FALSE(st.group.exists());
    EXPECT_EQ(st.angle_depth, 1);
    EXPECT_EQ(st.vertex_index, 1);
    EXPECT_EQ(st.component_index, 1);
    EXPECT_TRUE(st.texture_pending);  // no group at the last '{'
    EXPECT_EQ(st.brace_depth, 1);
}

// The texture text by the rules, one character at a time: white space before the first
// character dropped, every other run of it one blank, a zero byte the end of the text, the
// body ending at the brace that closes it.
std::string texture_text_of(const std::string& body) {
    std::string text;
    bool leading = true, in_run = false, cut = false;
    int nesting = 0;
    for (char c : body) {
        if (c == '}' && --nesting < 0) break;
        if (c == '{') ++nesting;
        const bool white = c == ' ' || (c >= '\t' && c <= '\r');
        if (white) {
            if (!leading && !in_run && !cut) text += ' ';
            in_run = true;
            continue;
        }
        in_run = false;
        leading = false;
        if (c == '\0') cut = true;
        if (!cut) text += c;
    }
    return text;
}

// Where the finder looks: after every opening brace that follows the word texture; it keeps
// the bodies that close within the block without a zero byte, with their folded text, until
// it has read twice the block.
TEST(FindTextures, PlacesAndTexts) {
    struct row {
        std::string block;
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> found;  // start, end, text
    } rows[] = {
        {"texture { a  b }x", {{9, 16, "a b "}}},
        {"pigment { x }", {}},
        {"texture\n\t{ {1} }", {{10, 16, "{1} "}}},
        {"texture { a", {}},
        {std::string("texture {a\0b}", 14), {}},
        {"xtexture{y} texture{}", {{9, 11, "y"}, {20, 21, ""}}},
        // A body inside another is found too.
        {"texture{a texture{b} c}", {{8, 23, "a texture{b} c"}, {18, 20, "b"}}},
        // The first three bodies run to the end of the block unclosed, 42, 34 and 26 bytes:
        // past twice the block's 50 bytes, so the last one, which closes, is left to the scan.
        {"texture{texture{texture{texture{texture{texture{x}", {}},
    };
    for (const row& r : rows) {
        std::string storage = " " + r.block + std::string(block_padding, '\0');
        const auto* first = reinterpret_cast<const unsigned char*>(storage.data()) + 1;
        block_finds out;
        find_textures(first, first + r.block.size(), out.textures, out.texts);
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> got;
        for (const found_texture& t : out.textures)
            got.emplace_back(static_cast<std::size_t>(t.start - first),
                             static_cast<std::size_t>(t.end - first),
                             out.texts.substr(t.text_offset, t.text_size));
        EXPECT_EQ(got, r.found) << r.block;
    }
}

TEST(TextureCapture, RandomTextureBodiesInAnyBlocks) {
    std::mt19937_64 rng(5);
    static const char* const pieces[] = {"pigment",       " ", "  ", "\t",  "\n",  "\v\f", "{", "}",
                                         "rgb <1, 0, 0>", "x", "",   "NUL", "0.5", "//",   "/*"};
    for (int round = 0; round < 2000; ++round) {
        std::string body;
        int open = 0;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            std::string piece = pieces[rng() % std::size(pieces)];
            if (piece.empty())
                piece = std::string(rng() % 300, 'a' + static_cast<char>(rng() % 26));
            if (piece == "}" && open == 0) continue;  // the body stays open until its end
            if (piece == "{") ++open;
            if (piece == "}") --open;
            body += piece == "NUL" ? std::string(1, '\0') : piece;  // a zero byte
        }
        body += std::string(static_cast<std::size_t>(open), '}');
        const std::string in = "{triangle{}texture{" + body + "}}";
        const std::string expected = texture_text_of(body + "}") + "\r\n" + zeros;
        for (std::size_t block :
             {std::size_t{1}, std::size_t{5}, static_cast<std::size_t>(rng() % 700 + 1),
              std::size_t{1} << 16}) {
            // Read as the scan needs it, and read ahead with the texture bodies found first.
            for (bool ahead : {false, true}) {
                ASSERT_EQ(scan_to_text(in, block, ahead ? 2 : 0), expected)
                    << "block " << block << " round " << round << " ahead " << ahead;
            }
        }
    }
}

}  // namespace
}  // namespace trelquin
