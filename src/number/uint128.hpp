// The 128-bit unsigned arithmetic of the two conversions: the full product of two 64-bit
// words, and the few steps taken on such products. Where the compiler has a 128-bit integer
// it does the work; elsewhere (32-bit targets, compilers without one) the same results come
// from 64-bit halves. Both are always built, so that a test can hold one against the other.
#pragma once

#include <bit>
#include <cstdint>

namespace trelquin {

struct uint128 {
    std::uint64_t high;
    std::uint64_t low;
    friend constexpr bool operator==(const uint128&, const uint128&) = default;
};

// The number of significant bits of x, 0 for 0.
constexpr int bit_length(uint128 x) {
    return x.high != 0 ? 128 - std::countl_zero(x.high) : 64 - std::countl_zero(x.low);
}

namespace detail {

namespace halves {

// a * b from the four products of their 32-bit halves.
constexpr uint128 multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFF;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFF;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0;
    const std::uint64_t p01 = a0 * b1;
    const std::uint64_t p10 = a1 * b0;
    const std::uint64_t p11 = a1 * b1;
    // Bits 32 to 95 before the carries: three terms below 2^32 each, no overflow.
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFF)};
}

// x + y, modulo 2^128.
constexpr uint128 add(uint128 x, std::uint64_t y) {
    const std::uint64_t low = x.low + y;
    return {x.high + (low < y ? 1u : 0u), low};
}

// x / 2^s, rounded down (0 <= s < 128).
constexpr uint128 shift_right(uint128 x, int s) {
    if (s == 0) return x;
    if (s < 64) return {x.high >> s, (x.high << (64 - s)) | (x.low >> s)};
    return {0, x.high >> (s - 64)};
}

}  // namespace halves

#if defined(__SIZEOF_INT128__)
inline constexpr bool has_native_uint128 = true;

namespace native {

__extension__ typedef unsigned __int128 word;

constexpr word widen(uint128 x) {
    return (static_cast<word>(x.high) << 64) | x.low;
}
constexpr uint128 narrow(word x) {
    return {static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x)};
}

constexpr uint128 multiply(std::uint64_t a, std::uint64_t b) {
    return narrow(static_cast<word>(a) * b);
}
constexpr uint128 add(uint128 x, std::uint64_t y) {
    return narrow(widen(x) + y);
}
constexpr uint128 shift_right(uint128 x, int s) {
    return narrow(widen(x) >> s);
}

}  // namespace native

namespace chosen = native;
#else
inline constexpr bool has_native_uint128 = false;
namespace chosen = halves;
#endif

}  // namespace detail

// The full product a * b.
constexpr uint128 multiply(std::uint64_t a, std::uint64_t b) {
    return detail::chosen::multiply(a, b);
}

// x + y, modulo 2^128.
constexpr uint128 add(uint128 x, std::uint64_t y) {
    return detail::chosen::add(x, y);
}

// x / 2^s, rounded down (0 <= s < 128).
constexpr uint128 shift_right(uint128 x, int s) {
    return detail::chosen::shift_right(x, s);
}

}  // namespace trelquin
