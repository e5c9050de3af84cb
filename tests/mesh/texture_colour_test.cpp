// The plain colour of a texture text, and the table of distinct texts.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/texture_colour.hpp"
#include "mesh/texture_table.hpp"

namespace {

using namespace trelquin::mesh;

TEST(TextureColour, ThePlainColourForms) {
    struct colour_case {
        const char* text;
        colour expected;
    };
    const colour_case cases[] = {
        {"pigment { color rgb <1, 0.5, 0> } ", {1, 0.5, 0}},
        {"pigment { color rgbf <0.1, 0.2, 0.3, 0.4> } finish { ambient 1 }", {0.1, 0.2, 0.3}},
        {"pigment { color rgbt <1,0,1,0.5> }", {1, 0, 1}},
        {"pigment { colour rgbft <0.25, 0.5, 0.75, 0, 0.9> }", {0.25, 0.5, 0.75}},
        {"pigment { rgb <-1, +2, .5> }", {-1, 2, 0.5}},
        {"pigment { color rgb 0.5 }", {0.5, 0.5, 0.5}},
        {"pigment { color red 1 green 0.5 blue 0.25 }", {1, 0.5, 0.25}},
        {"pigment { color blue 1 filter 0.5 red 0.25 }", {0.25, 0, 1}},
        {"normal { bumps 0.4 } pigment{color rgb<0,1,0>}", {0, 1, 0}},
    };
    for (const colour_case& c : cases) {
        const std::optional<colour> found = plain_colour(c.text);
        ASSERT_TRUE(found.has_value()) << c.text;
        EXPECT_EQ(*found, c.expected) << c.text;
    }
}

TEST(TextureColour, NoColourWithoutAPlainOne) {
    for (const char* text : {
             "",
             "T_Stone",
             "finish { ambient 1 }",
             "pigment { Red }",
             "pigment { color Red }",
             "pigment { checker color rgb <1, 1, 1> color rgb <0, 0, 0> }",
             "pigment { color rgb <1/2, 0, 0> }",
             "pigment { color rgb <1, 0> }",
             "pigment { color rgb <1, 2, 3, 4, 5, 6> }",
             "pigment { color rgb <1, 2, 3 }",
             "pigment { color filter 1 }",
             "pigment { color red x }",
             "pigment { checker } pigment { rgb <1, 0, 0> }",  // the first pigment counts
             "pigment rgb <1, 0, 0>",
         })
        EXPECT_FALSE(plain_colour(text).has_value()) << text;
}

TEST(TextureTable, NumbersEachDistinctTextOnceInTheOrderTheyCome) {
    texture_table table;
    EXPECT_EQ(table.add("pigment { color rgb <1, 0, 0> }"), 0u);
    EXPECT_EQ(table.add("T_Wood"), 1u);
    EXPECT_EQ(table.add("pigment { color rgb <1, 0, 0> } "), 2u);  // a trailing space differs
    EXPECT_EQ(table.add("T_Wood"), 1u);
    EXPECT_EQ(table.add(""), 3u);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1].text, "T_Wood");
    EXPECT_FALSE(table[1].plain.has_value());
    ASSERT_TRUE(table[2].plain.has_value());
    EXPECT_EQ(*table[2].plain, (colour{1, 0, 0}));
}

}  // namespace
