// The record keeps each coordinate's 48 bits in 6 bytes, lowest first, on every machine.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan/triangle_table.hpp"

namespace {

TEST(TriangleRecord, SlotsKeepTheirBytesLowestFirst) {
    trelquin::triangle_rec rec{};
    rec.set_slot(4, 0xFFFF060504030201);  // the bits above the 48 are not kept
    const unsigned char expected[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(std::memcmp(rec.slots + 24, expected, 6), 0);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(rec.slot(k), k == 4 ? 0x060504030201u : 0u) << k;
    rec.set_slot(5, 0x0000AABBCCDDEEFF);
    EXPECT_EQ(rec.slot(4), 0x060504030201u);
    EXPECT_EQ(rec.slot(5), 0xAABBCCDDEEFFu);
    EXPECT_EQ(rec.slots[30], 0xFF);
    EXPECT_EQ(rec.slots[35], 0xAA);
}

// A text for the records without one reaches those added since the last such text and
// the last seal, and never a record with a text of its own; both ways of asking agree.
TEST(TriangleGroup, TextsForTheUntexturedReachOnlyTheirRecords) {
    trelquin::triangle_group g;
    auto text_of = [&](std::int64_t i) {
        const trelquin::texture_ref ref = g.texture_of(i);
        return ref == trelquin::no_texture ? std::string("-") : std::string(g.text(ref));
    };
    g.append();
    g.attach_to_last("A");
    g.append();
    g.append();
    g.attach_to_untextured("B");  // records 1 and 2
    g.attach_to_untextured("C");  // none left
    g.append();
    g.seal();  // record 3 stays without one
    g.append();
    g.attach_to_last("D");
    g.append();
    g.attach_to_untextured("E");  // record 5
    g.append();                   // record 6: none
    const std::vector<std::string> expected = {"A", "B", "B", "-", "D", "E", "-"};
    for (std::int64_t i = 0; i < 7; ++i)
        EXPECT_EQ(text_of(i), expected[static_cast<std::size_t>(i)]) << i;
    for (std::int64_t begin = 0; begin < 7; ++begin) {
        std::int64_t i = begin;
        g.for_each_record_and_text(begin, 7, [&](const trelquin::triangle_rec&,
                                                 trelquin::texture_ref ref) {
            EXPECT_EQ(ref, g.texture_of(i)) << begin << " " << i;
            ++i;
        });
        EXPECT_EQ(i, 7);
    }
}

}  // namespace
