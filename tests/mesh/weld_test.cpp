// Welding: the same text is the same vertex, any other text another one, however many.
#include <string>

#include <gtest/gtest.h>

#include "mesh/weld.hpp"

namespace {

using trelquin::mesh::weld_table;

TEST(Weld, SameTextSameVertexByteForByte) {
    weld_table t;
    EXPECT_EQ(t.add("0.000000 0.000000 0.000000").index, 0u);
    const weld_table::found again = t.add("0.000000 0.000000 0.000000");
    EXPECT_EQ(again.index, 0u);
    EXPECT_FALSE(again.fresh);
    // The same values in other texts are other vertices: the texts are kept as written.
    EXPECT_TRUE(t.add("0 0 0").fresh);
    EXPECT_TRUE(t.add("-0.000000 0.000000 0.000000").fresh);
    EXPECT_EQ(t.add("0 0 0").index, 1u);
    EXPECT_EQ(t.size(), 3u);
    EXPECT_EQ(t.key(2), "-0.000000 0.000000 0.000000");
}

TEST(Weld, ManyVerticesAndLongKeysThroughEveryGrowth) {
    weld_table t;
    const std::string long_key(3 << 20, '7');  // longer than a chunk of keys
    constexpr std::uint32_t n = 300000;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string key = std::to_string(i) + ".5 1 " + std::to_string(i % 7);
        ASSERT_EQ(t.add(key).index, i <= 1000 ? i : i + 1);
        if (i == 1000) {
            ASSERT_EQ(t.add(long_key).index, 1001u);
        }
    }
    ASSERT_EQ(t.size(), n + 1);
    for (std::uint32_t i = 0; i < n; i += 997) {
        const std::string key = std::to_string(i) + ".5 1 " + std::to_string(i % 7);
        const weld_table::found f = t.add(key);
        EXPECT_FALSE(f.fresh);
        EXPECT_EQ(f.index, i <= 1000 ? i : i + 1);
        EXPECT_EQ(t.key(f.index), key);
    }
    EXPECT_EQ(t.add(long_key).index, 1001u);
    EXPECT_EQ(t.key(1001), long_key);
}

}  // namespace
