#include "platform/simd.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace trelquin {
namespace {

// The machine's primitives and their scalar twins give the same bits for every byte in
// every place: random bytes, digits and the bytes next to them ('/' and ':') among them.
TEST(Simd, PrimitivesAgreeWithTheirScalarTwins) {
    std::mt19937_64 random(5);
    const unsigned char common[] = {'0', '9', '/', ':', ' ', ',', '\n', '\t', '.', 0, 0x80, 0xFF};
    std::array<unsigned char, 16> b{};
    for (int i = 0; i < 100000; ++i) {
        for (auto& c : b)
            c = random() % 2 == 0 ? common[random() % std::size(common)]
                                  : static_cast<unsigned char>(random());
        const simd::digit_lanes wide = simd::digits_16<true>(b.data());
        const simd::digit_lanes scalar = simd::digits_16<false>(b.data());
        ASSERT_EQ(wide.mask, scalar.mask) << i;
        ASSERT_EQ(wide.values, scalar.values) << i;
        ASSERT_EQ(simd::digit_mask_16<true>(b.data()), scalar.mask) << i;
        ASSERT_EQ(simd::digit_mask_16<false>(b.data()), scalar.mask) << i;
        ASSERT_EQ(simd::leading_digits_16<true>(b.data()),
                  simd::leading_digits_16<false>(b.data()));
        const auto among = simd::bytes_among_16<true, ' ', ',', '\n', '\t'>(b.data());
        ASSERT_EQ(among, (simd::bytes_among_16<false, ' ', ',', '\n', '\t'>(b.data()))) << i;
        ASSERT_EQ((simd::bytes_among_16<true, 0xFF>(b.data())),
                  (simd::bytes_among_16<false, 0xFF>(b.data())))
            << i;
    }
}

// The scalar twins by their definition: bit i and nibble i stand for byte i.
TEST(Simd, ScalarTwinsMarkByteIInBitI) {
    const unsigned char text[17] = "12.4x5678901234/";
    const simd::digit_lanes d = simd::digits_16<false>(text);
    EXPECT_EQ(d.mask, 0x7FEBu);
    EXPECT_EQ(d.values, 0x0432109876504021u);
    EXPECT_EQ(simd::leading_digits_16<false>(text), 2);
    EXPECT_EQ((simd::bytes_among_16<false, '.', '/'>(text)), 0x8004u);
}

}  // namespace
}  // namespace trelquin
