// The second face of the number text rule: the common texts, read several bytes at a time.
// Included by number_text.hpp; its declarations say what these functions do.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "number/bytes.hpp"
#include "number/coordinate_word.hpp"

#include "platform/simd.hpp"

namespace trelquin {

namespace detail {

inline std::uint64_t load_eight(const unsigned char* p) {
    return load_little_64(p);
}

// The count of leading digits among the eight bytes of w (first byte lowest), 8 when all
// are digits. Carries and borrows only move upward, so the lowest non-digit byte is found
// exactly whatever follows it.
inline int leading_digits(std::uint64_t w) {
    std::uint64_t non_digit =
        ((w + 0x4646464646464646) | (w - 0x3030303030303030)) & 0x8080808080808080;
    return non_digit == 0 ? 8 : std::countr_zero(non_digit) >> 3;
}

// The value of the first n digits of w (0 <= n <= 7).
inline std::uint64_t digits_value(std::uint64_t w, int n) {
    std::uint64_t v = w - 0x3030303030303030;
    // Move the n digits to the top; the bytes shifted in are zero digits ahead of them.
    // Two shifts, so that n = 0 needs no test: no shift is by 64 or more.
    v = (v << (56 - 8 * n)) << 8;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    return v;
}

inline constexpr std::uint64_t small_integer_powers[] = {1,     10,     100,     1000,
                                                         10000, 100000, 1000000, 10000000};

// A short number text as read: its digits as one integer, the count of them after the
// point, and the sign.
struct short_number {
    std::uint64_t digits;
    int decimals;
    bool negative;
};

// The common text: an optional '-', at most seven digits, an optional point and at most
// seven digits, and then, before `end`, a character that cannot continue the text. Returns
// the end of the text, or null for any other text. Reads up to 24 bytes from p; the blocks
// of the character source have room for that past their end.
inline const unsigned char* scan_short_number(const unsigned char* p, const unsigned char* end,
                                              short_number& number) {
    {
        const bool negative = *p == '-';
        p += negative;
        std::uint64_t w = load_eight(p);
        const int whole = leading_digits(w);
        if (whole == 8) return nullptr;
        std::uint64_t m = digits_value(w, whole);
        p += whole;
        int fraction = 0;
        if (*p == '.') {
            ++p;
            w = load_eight(p);
            fraction = leading_digits(w);
            if (fraction == 8) return nullptr;
            m = m * small_integer_powers[fraction] + digits_value(w, fraction);
            p += fraction;
        }
        const unsigned char c = *p;
        // One test of all the ways out, without a branch for each.
        const bool out = (whole + fraction == 0) | (p >= end) | (c == '.') | ((c | 0x20) == 'e');
        if (out) return nullptr;
        number = short_number{m, fraction, negative};
        return p;
    }
}

// The first n (0 to 7) digits of w, one per 4 bits, the first in the lowest 4 bits. What the
// subtraction borrows above the last digit is masked off.
inline std::uint32_t digit_nibbles(std::uint64_t w, int n) {
    std::uint64_t v = (w - 0x3030303030303030) & ((std::uint64_t{1} << (8 * n)) - 1);
    v = (v | (v >> 4)) & 0x00FF00FF00FF00FF;
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(v | (v >> 16));
}

// Characters after a number text that would go on with it: a second point, an exponent.
inline constexpr std::array<bool, 256> ends_badly = [] {
    std::array<bool, 256> t{};
    t['.'] = t['e'] = t['E'] = true;
    return t;
}();

// The text of scan_short_number with at most five digits before the point and at most six
// after it, kept as its digits, one per 4 bits in the order of the text: the five before
// the point (zeros ahead of them, the ones digit last) and the six after it (zeros after
// them). Returns the end of the text, or null for any other text. Reads up to 24 bytes
// from p, as scan_short_number does.
inline const unsigned char* scan_digit_number(const unsigned char* p, const unsigned char* end,
                                              std::uint32_t& whole_digits,
                                              std::uint32_t& fraction_digits, bool& negative) {
#if defined(TRELQUIN_SSE2)
    // Sixteen bytes at once: the text has at most 13 characters and the one after it.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i values = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    const unsigned minus = *p == '-';
    negative = minus != 0;
    // Bit i: the byte i places after the sign is a digit.
    const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(is_digit)) >> minus;
    const int whole = std::countr_zero(~digits);
    if (whole > 5) return nullptr;
    const unsigned char* q = p + minus + whole;
    int fraction = 0;
    if (*q == '.') [[likely]] {
        fraction = std::countr_zero(~(digits >> (whole + 1)));
        if (fraction > 6) return nullptr;
        q += 1 + fraction;
    }
    const bool out = (whole + fraction == 0) | (q >= end) | ends_badly[*q];
    if (out) return nullptr;
    // Every digit to 4 bits, everything else to 0: nibble i for byte i.
    const __m128i kept = _mm_and_si128(values, is_digit);
    const __m128i pairs =
        _mm_and_si128(_mm_or_si128(kept, _mm_srli_epi16(kept, 4)), _mm_set1_epi16(0x00FF));
    const auto nibbles =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(pairs, pairs)));
    // The digits before the point moved to end at nibble 4: below them only the sign's 0,
    // above them the point's 0 and the fraction, cut off.
    whole_digits = static_cast<std::uint32_t>(((nibbles << 20) >> (4 * (whole + minus))) & 0xFFFFF);
    fraction_digits = static_cast<std::uint32_t>((nibbles >> (4 * (minus + whole + 1))) &
                                                 ((std::uint64_t{1} << (4 * fraction)) - 1));
    return q;
#else
    {
        negative = *p == '-';
        p += negative;
        const std::uint64_t w = load_eight(p);
        const int whole = leading_digits(w);
        if (whole > 5) return nullptr;
        whole_digits = digit_nibbles(w, whole) << (4 * (5 - whole));
        p += whole;
        int fraction = 0;
        fraction_digits = 0;
        if (*p == '.') {
            const std::uint64_t f = load_eight(p + 1);
            fraction = leading_digits(f);
            if (fraction > 6) return nullptr;
            fraction_digits = digit_nibbles(f, fraction);
            p += 1 + fraction;
        }
        const bool out = (whole + fraction == 0) | (p >= end) | ends_badly[*p];
        if (out) return nullptr;
        return p;
    }
#endif
}

}  // namespace detail

inline const unsigned char* scan_common_number(const unsigned char* p, const unsigned char* end,
                                               coordinate_word& word) {
    std::uint32_t whole;
    std::uint32_t fraction;
    bool negative;
    if (const unsigned char* stop = detail::scan_digit_number(p, end, whole, fraction, negative))
        [[likely]] {
        word = digit_word(whole, fraction, negative);
        return stop;
    }
    // Six or seven digits before the point: the digits kept scaled.
    detail::short_number number;
    const unsigned char* stop = detail::scan_short_number(p, end, number);
    if (stop == nullptr || number.decimals > 6) return nullptr;
    word = decimal_word(number.digits, number.decimals, number.negative);
    return stop;
}

}  // namespace trelquin
