// Loads and stores in little-endian order. Both orders' paths are built on every machine:
// the other order's path, called here directly, must give the bytes reversed, and the
// machine's own the little-endian word.
#include <bit>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "number/bytes.hpp"

namespace {

namespace detail = trelquin::detail;

constexpr std::endian other_order =
    std::endian::native == std::endian::little ? std::endian::big : std::endian::little;

const unsigned char eight[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

static_assert(detail::swap_bytes(0x0102030405060708) == 0x0807060504030201);

TEST(Bytes, LoadsTakeTheFirstByteLowest) {
    EXPECT_EQ(trelquin::load_little_64(eight), 0x0807060504030201u);
    EXPECT_EQ(detail::load_little_64_as<std::endian::native>(eight), 0x0807060504030201u);
    EXPECT_EQ(detail::load_little_64_as<other_order>(eight), 0x0102030405060708u);
}

TEST(Bytes, StoresPutTheLowestByteFirst) {
    unsigned char out[8];
    trelquin::store_little_64(out, 0x0807060504030201);
    EXPECT_EQ(std::memcmp(out, eight, 8), 0);
    detail::store_little_64_as<other_order>(out, 0x0102030405060708);
    EXPECT_EQ(std::memcmp(out, eight, 8), 0);
}

TEST(Bytes, PartialStoresWriteOnlyTheirBytes) {
    for (std::size_t n = 0; n <= 8; ++n) {
        unsigned char out[10];
        std::memset(out, 0xEE, sizeof out);
        trelquin::store_little_bytes(out + 1, 0x0807060504030201, n);
        EXPECT_EQ(out[0], 0xEE) << n;
        EXPECT_EQ(std::memcmp(out + 1, eight, n), 0) << n;
        for (std::size_t i = n + 1; i < sizeof out; ++i)
            EXPECT_EQ(out[i], 0xEE) << n << " " << i;
    }
}

}  // namespace
