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

// The lanes of each kernel, SSE2 and scalar, give the same bytes and masks for every
// operation on the same bytes (with no SSE2 both are the scalar kernel).
struct lane_results {
    std::array<unsigned char, 16 * 16> bytes;
    std::array<std::uint32_t, 9> masks;
    std::array<std::int64_t, 2> sums;
    bool any;
};

template <class V>
lane_results lane_results_of(const unsigned char* x, const unsigned char* y, unsigned char c,
                             int n) {
    const V a = V::load(x);
    const V b = V::load(y);
    const V m = a == b;
    const V lanes[] = {a == V::splat(c),
                       a | b,
                       a & b,
                       a - b,
                       and_not(a, b),
                       in_range<'\t', '\r'>(a),
                       in_range<'0', '9'>(a),
                       in_range<0, ' '>(a),
                       in_range<'~', 0x7F>(a),  // from 0x7F up: the SSE2 kernel's other way
                       in_range<0x7F, 0x80>(a),
                       in_range<0, 0xFF>(a),
                       select(m, a, b),
                       select(a, a, b),  // by any bytes: bit by bit
                       a.shifted_up(),
                       V::first(n),
                       V::zero() | V::splat(c)};
    lane_results r{};
    for (std::size_t i = 0; i < std::size(lanes); ++i)
        lanes[i].store(r.bytes.data() + 16 * i);
    r.masks = {a.mask(),
               b.mask(),
               m.mask(),
               (a == V::splat(c)).mask(),
               in_range<'a', 'z'>(b).mask(),
               V::first(n).mask(),
               a.shifted_up().mask(),
               (a - b).mask(),
               and_not(m, a).mask()};
    r.sums = {a.sum(), (V::zero() - m).sum()};
    r.any = a.any();
    return r;
}

TEST(Simd, LanesOfBothKernelsAgree) {
    std::mt19937_64 random(11);
    const unsigned char common[] = {'\t', '\r', ' ',  '{',  '}',  't',  '_', 'a', 'z',
                                    'A',  0,    0x7F, 0x80, 0xFF, '\n', '/', '*', '#'};
    std::array<unsigned char, 16> x{};
    std::array<unsigned char, 16> y{};
    for (int i = 0; i < 100000; ++i) {
        for (auto* b : {&x, &y})
            for (auto& c : *b)
                c = random() % 2 == 0 ? common[random() % std::size(common)]
                                      : static_cast<unsigned char>(random());
        if (random() % 4 == 0) y = x;  // tests that hold in every lane
        const auto c = static_cast<unsigned char>(
            random() % 2 == 0 ? common[random() % std::size(common)] : random());
        const int n = static_cast<int>(random() % 17);
        const auto wide = lane_results_of<simd::u8x16<true>>(x.data(), y.data(), c, n);
        const auto scalar = lane_results_of<simd::u8x16<false>>(x.data(), y.data(), c, n);
        ASSERT_EQ(wide.bytes, scalar.bytes) << i;
        ASSERT_EQ(wide.masks, scalar.masks) << i;
        ASSERT_EQ(wide.sums, scalar.sums) << i;
        ASSERT_EQ(wide.any, scalar.any) << i;
        const std::uint64_t w = random();
        ASSERT_EQ(simd::spread_nibbles_16<true>(w).low, simd::spread_nibbles_16<false>(w).low);
        ASSERT_EQ(simd::spread_nibbles_16<true>(w).high, simd::spread_nibbles_16<false>(w).high);
    }
}

// The scalar lanes by their definition, lane i for byte i.
TEST(Simd, ScalarLanesByTheirDefinition) {
    using V = simd::u8x16<false>;
    const unsigned char text[17] =
        "a\t{ }\r_z\x80\xFF"
        "09t/#*";
    const V x = V::load(text);
    EXPECT_EQ((x == V::splat('}')).mask(), 0x0010u);
    EXPECT_EQ((in_range<'\t', '\r'>(x).mask()), 0x0022u);
    EXPECT_EQ((in_range<'0', '9'>(x).mask()), 0x0C00u);
    EXPECT_EQ(x.mask(), 0x0300u);  // the top bits: 0x80 and 0xFF
    EXPECT_EQ(V::first(3).mask(), 0x0007u);
    EXPECT_EQ(V::first(16).mask(), 0xFFFFu);
    EXPECT_EQ((x.shifted_up() == V::splat('a')).mask(), 0x0002u);
    EXPECT_EQ((V::zero() - (x == V::splat('t'))).sum(), 1);
    EXPECT_EQ(V::splat(0xFF).sum(), 16 * 255);
    unsigned char out[16];
    select(x == V::splat('{'), V::splat('('), x).store(out);
    EXPECT_EQ(out[2], '(');
    EXPECT_EQ(out[3], ' ');
    const simd::spread_nibbles s = simd::spread_nibbles_16<false>(0xFEDCBA9876543210);
    EXPECT_EQ(s.low, 0x0706050403020100u);
    EXPECT_EQ(s.high, 0x0F0E0D0C0B0A0908u);
}

}  // namespace
}  // namespace trelquin
