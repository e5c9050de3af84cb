// The exact powers of ten of 64 bits, and 128-bit approximations of the powers of five
// 5^-342 to 5^308, built at compile time.
//
// They drive the decimal-to-binary conversion of read_number (an Eisel-Lemire conversion,
// whose 128-bit product is always sufficient for a 64-bit decimal significand) and the
// scaling of large magnitudes in format_coordinate.
//
// Entry q holds a 128-bit value T (top bit set) and a binary exponent x with
// 5^q ~ T * 2^x:
//   q >= 0:        T is 5^q truncated to its top 128 bits (exact up to 5^55);
//   -27 <= q < 0:  T = floor(2^b / 5^-q) + 1 with b = bitlen(5^-q) + 127;
//   q < -27:       T is floor(2^b / 5^-q) + 1 truncated to 128 bits, b = 2 bitlen(5^-q) + 128.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace trelquin::detail {

// 10^0 to 10^19, exact.
inline constexpr std::uint64_t power_of_ten[] = {1,
                                                 10,
                                                 100,
                                                 1000,
                                                 10000,
                                                 100000,
                                                 1000000,
                                                 10000000,
                                                 100000000,
                                                 1000000000,
                                                 10000000000,
                                                 100000000000,
                                                 1000000000000,
                                                 10000000000000,
                                                 100000000000000,
                                                 1000000000000000,
                                                 10000000000000000,
                                                 100000000000000000,
                                                 1000000000000000000,
                                                 10000000000000000000u};

inline constexpr int smallest_power_of_five = -342;
inline constexpr int largest_power_of_five = 308;
inline constexpr int power_of_five_count = largest_power_of_five - smallest_power_of_five + 1;

struct power_of_five {
    std::uint64_t high;  // top 64 bits of T
    std::uint64_t low;   // next 64 bits of T
    int exponent;        // x: 5^q ~ T * 2^x
};

namespace power_table_build {

// A little-endian unsigned integer of 32-bit limbs, large enough for 2^1760.
inline constexpr int limb_count = 56;
inline constexpr int quotient_bits = 1760;  // every b of the negative powers is below this

struct big {
    std::uint32_t limb[limb_count] = {};
};

constexpr int bit_length(const big& x) {
    for (int i = limb_count - 1; i >= 0; --i)
        if (x.limb[i] != 0) return i * 32 + 32 - std::countl_zero(x.limb[i]);
    return 0;
}

constexpr void multiply(big& x, std::uint32_t f) {
    std::uint64_t carry = 0;
    for (auto& l : x.limb) {
        std::uint64_t t = std::uint64_t{l} * f + carry;
        l = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
}

constexpr void divide(big& x, std::uint32_t f) {
    std::uint64_t rem = 0;
    for (int i = limb_count - 1; i >= 0; --i) {
        std::uint64_t cur = (rem << 32) | x.limb[i];
        x.limb[i] = static_cast<std::uint32_t>(cur / f);
        rem = cur % f;
    }
}

constexpr void add_one(big& x) {
    for (auto& l : x.limb)
        if (++l != 0) break;
}

constexpr big shift_right(const big& x, int s) {
    big r;
    int whole = s / 32;
    int part = s % 32;
    for (int i = 0; i + whole < limb_count; ++i) {
        std::uint64_t v = x.limb[i + whole];
        if (i + whole + 1 < limb_count) v |= std::uint64_t{x.limb[i + whole + 1]} << 32;
        r.limb[i] = static_cast<std::uint32_t>(v >> part);
    }
    return r;
}

// Bits [from, from + 64) of x; bits below 0 read as zero.
constexpr std::uint64_t bits_at(const big& x, int from) {
    std::uint64_t r = 0;
    for (int k = 0; k < 64; ++k) {
        int i = from + k;
        if (i >= 0 && i < limb_count * 32 && ((x.limb[i / 32] >> (i % 32)) & 1u) != 0)
            r |= std::uint64_t{1} << k;
    }
    return r;
}

// The top 128 bits of x (x != 0) as an entry; x * 2^scale is the approximated power.
constexpr power_of_five top_bits(const big& x, int scale) {
    int from = bit_length(x) - 128;
    return {bits_at(x, from + 64), bits_at(x, from), from + scale};
}

constexpr std::array<power_of_five, power_of_five_count> make_table() {
    std::array<power_of_five, power_of_five_count> table{};

    big power;  // 5^q for q = 0, 1, ...
    power.limb[0] = 1;
    for (int q = 0; q <= largest_power_of_five; ++q) {
        table[q - smallest_power_of_five] = top_bits(power, 0);
        multiply(power, 5);
    }

    big quotient;  // floor(2^quotient_bits / 5^n) for n = 1, 2, ...
    quotient.limb[quotient_bits / 32] = std::uint32_t{1} << (quotient_bits % 32);
    big divisor;  // 5^n
    divisor.limb[0] = 1;
    for (int n = 1; n <= -smallest_power_of_five; ++n) {
        divide(quotient, 5);
        multiply(divisor, 5);
        int z = bit_length(divisor);
        int b = n <= 27 ? z + 127 : 2 * z + 128;
        big c = shift_right(quotient, quotient_bits - b);  // floor(2^b / 5^n)
        add_one(c);
        table[-n - smallest_power_of_five] = top_bits(c, -b);
    }
    return table;
}

}  // namespace power_table_build

inline constexpr std::array<power_of_five, power_of_five_count> power_of_five_table =
    power_table_build::make_table();

inline constexpr const power_of_five& power_of_five_entry(int q) {
    return power_of_five_table[static_cast<std::size_t>(q - smallest_power_of_five)];
}

}  // namespace trelquin::detail
