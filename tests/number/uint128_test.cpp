// The 128-bit arithmetic: the path of 64-bit halves and, where the compiler has a 128-bit
// integer, that path, against each other and against a long multiplication of 16-bit limbs
// written out here, on edge operands worked out by hand and on random ones.
#include <array>
#include <cstdint>
#include <ostream>
#include <random>

#include <gtest/gtest.h>

#include "number/uint128.hpp"

namespace trelquin {
// For the failure messages of GoogleTest, found by argument-dependent lookup.
void PrintTo(const uint128& x, std::ostream* os) {
    *os << std::hex << "{0x" << x.high << ", 0x" << x.low << "}" << std::dec;
}
}  // namespace trelquin

namespace {

using trelquin::uint128;
namespace halves = trelquin::detail::halves;

constexpr std::uint64_t all_ones = ~std::uint64_t{0};

// a * b from 16-bit limbs, as by hand.
uint128 reference_product(std::uint64_t a, std::uint64_t b) {
    // Eight limbs of 16 bits, lowest first, each held in a 64-bit word so that sums have room to
    // carry.
    std::array<std::uint64_t, 8> limb{};
    for (int i = 0; i < 4; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            // At most 0xFFFF * 0xFFFF + 0xFFFF + 0xFFFF = 0xFFFFFFFF, so t cannot overflow and the
            // carry stays within 16 bits.
            const std::uint64_t t =
                ((a >> (16 * i)) & 0xFFFF) * ((b >> (16 * j)) & 0xFFFF) + limb[i + j] + carry;
            limb[i + j] = t & 0xFFFF;
            carry = t >> 16;
        }
        // Earlier rounds reached only limb[i + 3], so this one is still zero and the sum is just
        // the carry. That keeps every limb below 2^16, which the joining by OR below depends on.
        limb[i + 4] += carry;
    }
    uint128 r{0, 0};
    for (int k = 0; k < 4; ++k) {
        r.low |= limb[k] << (16 * k);
        r.high |= limb[k + 4] << (16 * k);
    }
    return r;
}

// x / 2^s bit by bit.
uint128 reference_shift(uint128 x, int s) {
    uint128 r{0, 0};
    // Bits below s fall off the end. With s = 1, bit 64, the lowest of high, lands on bit 63, the
    // highest of low.
    for (int bit = s; bit < 128; ++bit) {
        // The halves are read apart because shifting a 64-bit word by 64 or more is undefined.
        const bool set = bit < 64 ? ((x.low >> bit) & 1) != 0 : ((x.high >> (bit - 64)) & 1) != 0;
        if (!set) continue;
        const int to = bit - s;
        if (to < 64)
            r.low |= std::uint64_t{1} << to;
        else
            r.high |= std::uint64_t{1} << (to - 64);
    }
    return r;
}

struct product_case {
    std::uint64_t a;
    std::uint64_t b;
    // High half first: {1, 0} is 2^64.
    uint128 product;
};

TEST(Uint128, ProductsWorkedOutByHand) {
    const product_case cases[] = {
        {0, all_ones, {0, 0}},
        {1, all_ones, {0, all_ones}},
        {all_ones, all_ones, {all_ones - 1, 1}},                   // 2^128 - 2^65 + 1
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32, {1, 0}},  // 2^64
        {0xFFFFFFFF, 0x100000001, {0, all_ones}},                  // (2^32 - 1)(2^32 + 1)
        {0xFFFFFFFF00000000, 0xFFFFFFFF00000000, {0xFFFFFFFE00000001, 0}},
        {std::uint64_t{1} << 63, 2, {1, 0}},
        // 10^19 * 10^19 = 10^38
        {10000000000000000000u, 10000000000000000000u, {0x4B3B4CA85A86C47A, 0x098A224000000000}},
        {0x1FFFFFFFFFFFFF, 1000000, {0x1E8, 0x47FFFFFFFFF0BDC0}},  // (2^53 - 1) * 10^6
    };
    for (const product_case& c : cases) {
        EXPECT_EQ(halves::multiply(c.a, c.b), c.product) << c.a << " * " << c.b;
        EXPECT_EQ(trelquin::multiply(c.a, c.b), c.product) << c.a << " * " << c.b;
        // The reference is held to the same known products, since the random test below relies on
        // it.
        EXPECT_EQ(reference_product(c.a, c.b), c.product) << c.a << " * " << c.b;
    }
}

TEST(Uint128, SumsAndShiftsWorkedOutByHand) {
    EXPECT_EQ(halves::add({0, all_ones}, 1), (uint128{1, 0}));
    EXPECT_EQ(halves::add({all_ones, all_ones}, 1), (uint128{0, 0}));  // modulo 2^128
    // 7 + (2^64 - 1) = 2^64 + 6: the low half becomes 6 and the carry lifts 5 to 6.
    EXPECT_EQ(halves::add({5, 7}, all_ones), (uint128{6, 6}));
    const uint128 x{0x8000000000000001, 0x0000000000000003};
    // The shifts by 0 and 64 sit at the edges where a plain shift of one half by 64 - s or by s
    // would be undefined.
    EXPECT_EQ(halves::shift_right(x, 0), x);
    EXPECT_EQ(halves::shift_right(x, 1), (uint128{0x4000000000000000, 0x8000000000000001}));
    // The high half leaves its top bit, 1, and its other bits move up one place into low:
    // 0x8000000000000001 << 1 is 2 in 64 bits.
    EXPECT_EQ(halves::shift_right(x, 63), (uint128{1, 0x0000000000000002}));
    EXPECT_EQ(halves::shift_right(x, 64), (uint128{0, 0x8000000000000001}));
    EXPECT_EQ(halves::shift_right(x, 65), (uint128{0, 0x4000000000000000}));
    EXPECT_EQ(halves::shift_right(x, 127), (uint128{0, 1}));
    EXPECT_EQ(trelquin::bit_length({0, 0}), 0);
    EXPECT_EQ(trelquin::bit_length({0, 1}), 1);
    EXPECT_EQ(trelquin::bit_length({0, all_ones}), 64);
    EXPECT_EQ(trelquin::bit_length({1, 0}), 65);
    EXPECT_EQ(trelquin::bit_length(x), 128);
}

// Operands of every length, and words of all ones or a single bit among them.
std::uint64_t random_operand(std::mt19937_64& rng) {
    // The shift counts stay within 0 to 63, as a 64-bit word requires. Only the shifted and the
    // plain random words can be zero.
    switch (rng() % 4) {
        case 0:
            return rng() >> (rng() % 64);
        case 1:
            return all_ones >> (rng() % 64);
        case 2:
            return std::uint64_t{1} << (rng() % 64);
        default:
            return rng();
    }
}

TEST(Uint128, HalvesAgreeWithTheReferenceAndTheCompilersIntegerOnRandomOperands) {
    // The fixed seed gives the same operands on every run, so a failure can be repeated.
    std::mt19937_64 rng(128);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t a = random_operand(rng);
        const std::uint64_t b = random_operand(rng);
        const uint128 p = halves::multiply(a, b);
        ASSERT_EQ(p, reference_product(a, b)) << a << " * " << b;
        const std::uint64_t y = random_operand(rng);
        const int s = static_cast<int>(rng() % 128);
        // A product's high half is at most 2^64 - 2, so this sum never wraps past 2^128; only the
        // case by hand above covers that.
        const uint128 sum = halves::add(p, y);
        ASSERT_EQ(sum.low, p.low + y);
        // The low sum wrapped exactly when it is less than y: 7 + all_ones gives 6, which is less
        // than all_ones, so one is carried.
        ASSERT_EQ(sum.high, p.high + (p.low + y < y ? 1 : 0));
        ASSERT_EQ(halves::shift_right(p, s), reference_shift(p, s)) << s;
#if defined(__SIZEOF_INT128__)
        namespace native = trelquin::detail::native;
        // p already matched the reference, so agreement here ties the native path to it as well.
        ASSERT_EQ(native::multiply(a, b), p) << a << " * " << b;
        ASSERT_EQ(native::add(p, y), sum);
        ASSERT_EQ(native::shift_right(p, s), halves::shift_right(p, s)) << s;
#endif
    }
}

}  // namespace
