// The record keeps each coordinate's 48 bits in 6 bytes, lowest first, on every machine.
#include <cstdint>
#include <cstring>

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

}  // namespace
