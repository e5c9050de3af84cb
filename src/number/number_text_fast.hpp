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

// The value of eight digit values 0 to 9, one per byte, the first in the lowest.
inline std::uint64_t byte_digits_value(std::uint64_t v) {
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    return v;
}

// The value of the first n digits of w (0 <= n <= 7).
inline std::uint64_t digits_value(std::uint64_t w, int n) {
    std::uint64_t v = w - 0x3030303030303030;
    // Move the n digits to the top; the bytes shifted in are zero digits ahead of them.
    // Two shifts, so that n = 0 needs no test: no shift is by 64 or more.
    return byte_digits_value((v << (56 - 8 * n)) << 8);
}

// The value of the eight digits of w.
inline std::uint64_t eight_digits_value(std::uint64_t w) {
    return byte_digits_value(w - 0x3030303030303030);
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

// A text that is below 10^-7 in magnitude by its form alone: an optional '-', W digits with
// an optional point and digits after it, 'e' or 'E', '-' and an exponent of one to three
// digits, at least W + 7, and then, before `end`, a byte that ends the text. Its value is
// below 10^(W - 7), a tenth of the sixth decimal's unit, so its coordinate text is zero,
// with the text's sign (see decimal_text_word): "%g", "%.17g" and repr write the tiny
// coordinates so. Returns the end of the text, or null for any other text. Reads up to 8
// bytes from p and from every byte of the text up to `end`.
inline const unsigned char* scan_tiny_number(const unsigned char* p, const unsigned char* end,
                                             coordinate_word& word) {
    const bool negative = *p == '-';
    const unsigned char* q = p + negative;
    const int whole = leading_digits(load_eight(q));
    if (whole == 8) return nullptr;
    q += whole;
    int fraction = 0;
    if (*q == '.') {
        ++q;
        for (;;) {
            const int run = leading_digits(load_eight(q));
            q += run;
            fraction += run;
            if (run < 8) break;
            if (q >= end) return nullptr;
        }
    }
    if (whole + fraction == 0 || (*q | 0x20) != 'e' || q[1] != '-') return nullptr;
    q += 2;
    const std::uint64_t w = load_eight(q);
    const int n = leading_digits(w);
    if (n == 0 || n > 3) return nullptr;
    q += n;
    if (q >= end || q - p >= max_number_text || static_cast<int>(digits_value(w, n)) < whole + 7)
        return nullptr;
    word = scaled_decimal_word(0, negative);
    return q;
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

// A number text of the digit form's shape: an optional '-', at most five digits, an optional
// point and any number of digits after it, at least one digit in all; then, before `end`, a
// byte that cannot go on with the text (neither a digit, nor a point, nor an exponent
// letter); shorter than the longest number text. What its word is made of:
struct digit_text {
    std::uint32_t whole;     // the five digits before the point, zeros ahead, the ones last
    std::uint32_t fraction;  // the first six after it, zeros after them where it has fewer
    unsigned tail;           // the next two after those, the first times 16 plus the second
                             // (zeros where the text has none): 0x49 stands for 49
    bool negative;
};

// Whether the two digits after the sixth decimal are 49 or 50 (0x4A to 0x4F are no digits).
inline bool near_half(const digit_text& t) {
    return t.tail - 0x49 < 8;
}

// How a body reader expects the lengths of its number texts to run. Whether the digits of
// a text go on past its first sixteen bytes takes a branch, which the processor predicts
// where the texts keep to one style: never in "%.6f" or "%.9g", nearly always in repr
// (steady). Where the styles are mixed it is as random as the data, and the twin that looks
// at 32 bytes of every text takes no branch on it, for a few more instructions on each
// (mixed). Where no text has more than six digits after its point, as "%.6f" and "%g" write
// them, the reader neither looks at the digits past the sixth nor rounds at it: a text with
// more is declined, counted, and read the general way (six_decimals). The eight-byte reader
// without SSE2 reads all three ways alike, and declines nothing.
enum class text_lengths : unsigned char { six_decimals, steady, mixed };

#if defined(TRELQUIN_SSE2)
// The digits among 16 bytes, one bit each, the first byte lowest.
inline unsigned digit_mask(const unsigned char* p) {
    const __m128i values =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
}

// scan_digit_text sixteen bytes at a time. The sign, five digits, the point and eight digits
// after it fit in the first sixteen; a longer run of digits is passed over sixteen at a time.
// With steady lengths, each text whose digits run to the end of its first sixteen bytes
// counts in `long_texts`; with mixed lengths the next sixteen are looked at with every text,
// and nothing is counted. With six decimals, a text of the form with more than six digits
// after its point is declined (null) and counted; for the others `tail` is 0.
template <text_lengths Lengths>
inline const unsigned char* scan_digit_text_wide(const unsigned char* p, const unsigned char* end,
                                                 digit_text& t, unsigned& long_texts) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i values = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    const unsigned minus = *p == '-';
    t.negative = minus != 0;
    // Bit i: the byte i places after the sign is a digit; the bits past the 16 (or 32) bytes
    // looked at are 0.
    constexpr bool wide = Lengths == text_lengths::mixed;
    constexpr bool six = Lengths == text_lengths::six_decimals;
    constexpr int looked_at = wide ? 32 : 16;
    std::uint32_t digits = static_cast<std::uint32_t>(_mm_movemask_epi8(is_digit));
    if constexpr (wide) digits |= static_cast<std::uint32_t>(digit_mask(p + 16)) << 16;
    digits >>= minus;
    const auto whole = static_cast<unsigned>(std::countr_zero(~digits));
    if (whole > 5) return nullptr;
    const unsigned char* q = p + minus + whole;
    unsigned fraction = 0;
    if (*q == '.') [[likely]] {
        fraction = static_cast<unsigned>(std::countr_zero(~(digits >> (whole + 1))));
        if constexpr (six) {
            // Seven or more: the sixteen bytes hold the sign, five digits, the point and nine
            // digits after it, so a text with more than six is always seen to have them.
            if (fraction > 6) {
                ++long_texts;
                return nullptr;
            }
        }
        q += 1 + fraction;
        if (!six && q == p + looked_at) {
            // Digits up to the last byte looked at: the rest of the run. With steady lengths
            // the next sixteen are loaded from p + 16, where the run has just been found to
            // end, and not from that end: the address is then known from p alone, and a
            // number of 17 or more digits does not wait for the end of its first sixteen
            // bytes to be worked out before its next ones are loaded (a quarter off such a
            // body).
            if constexpr (!wide) ++long_texts;
            int run = std::countr_zero(~digit_mask(p + looked_at));
            q = p + looked_at + run;
            while (run == 16) {
                if (q >= end) return nullptr;
                run = std::countr_zero(~digit_mask(q));
                q += run;
            }
            if (q - p >= max_number_text) return nullptr;
        }
    }
    if (whole + fraction == 0) return nullptr;
    if (q >= end) return nullptr;
    if (ends_badly[*q]) return nullptr;
    // Every digit to 4 bits, everything else to 0: nibble i for byte i.
    const __m128i kept = _mm_and_si128(values, is_digit);
    const __m128i pairs =
        _mm_and_si128(_mm_or_si128(kept, _mm_srli_epi16(kept, 4)), _mm_set1_epi16(0x00FF));
    const auto nibbles =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(pairs, pairs)));
    // The digits before the point moved to end at nibble 4: below them only the sign's 0,
    // above them the point's 0 and the fraction, cut off.
    const unsigned point = minus + whole;
    t.whole = static_cast<std::uint32_t>(((nibbles << 20) >> (4 * point)) & 0xFFFFF);
    const unsigned kept_fraction = six || fraction < 6 ? fraction : 6;
    t.fraction = static_cast<std::uint32_t>((nibbles >> (4 * (point + 1))) &
                                            ((std::uint64_t{1} << (4 * kept_fraction)) - 1));
    if constexpr (six) {
        t.tail = 0;
        return q;
    }
    // The seventh and eighth digits after the point, where the text has them: past its end
    // the bytes may hold digits of what follows. The mask comes from a table, since a choice
    // by the length of the text would be a branch as random as the data.
    static constexpr auto tail_masks = [] {
        std::array<std::uint8_t, 32> m{};
        m[7] = 0x0F;
        for (std::size_t n = 8; n < m.size(); ++n)
            m[n] = 0xFF;
        return m;
    }();
    const auto two = static_cast<std::uint8_t>(
        static_cast<unsigned>(nibbles >> (4 * (point + 7))) & tail_masks[fraction]);
    t.tail = std::rotl(two, 4);  // the seventh digit to the upper 4 bits
    return q;
}
#endif

// Whether scan_digit_text reads sixteen bytes at a time, and so declines the texts with more
// than six decimals where it reads with six_decimals.
#if defined(TRELQUIN_SSE2)
inline constexpr bool wide_digit_texts = true;
#else
inline constexpr bool wide_digit_texts = false;
#endif

// scan_digit_text eight bytes at a time, on any machine.
inline const unsigned char* scan_digit_text_narrow(const unsigned char* p,
                                                   const unsigned char* end, digit_text& t) {
    const unsigned char* const first = p;
    t.negative = *p == '-';
    p += t.negative;
    const std::uint64_t w = load_eight(p);
    const int whole = leading_digits(w);
    if (whole > 5) return nullptr;
    t.whole = digit_nibbles(w, whole) << (4 * (5 - whole));
    p += whole;
    int fraction = 0;
    t.fraction = 0;
    t.tail = 0;
    if (*p == '.') {
        const std::uint64_t f = load_eight(p + 1);
        fraction = leading_digits(f);
        t.fraction = digit_nibbles(f, fraction < 6 ? fraction : 6);
        if (fraction >= 7) {
            const unsigned seventh = static_cast<unsigned>((f >> 48) & 0xFF) - '0';
            const unsigned eighth = fraction >= 8 ? static_cast<unsigned>(f >> 56) - '0' : 0;
            t.tail = (seventh << 4) | eighth;
        }
        p += 1 + fraction;
        if (fraction == 8) {
            for (;;) {
                if (p >= end) return nullptr;
                const int run = leading_digits(load_eight(p));
                p += run;
                if (run < 8) break;
            }
        }
    }
    const bool out = (whole + fraction == 0) | (p >= end) | ends_badly[*p] |
                     (p - first >= max_number_text);
    if (out) return nullptr;
    return p;
}

// Reads the text at p when it has the digit form's shape (see digit_text): returns its end,
// or null for any other text. Reads up to number_lookahead bytes from p, and from every byte
// of a long run of digits, up to `end`.
// The lengths and the count are those of scan_digit_text_wide; the narrow twin counts nothing.
template <text_lengths Lengths>
inline const unsigned char* scan_digit_text(const unsigned char* p, const unsigned char* end,
                                            digit_text& t, unsigned& long_texts) {
#if defined(TRELQUIN_SSE2)
    return scan_digit_text_wide<Lengths>(p, end, t, long_texts);
#else
    static_cast<void>(long_texts);
    return scan_digit_text_narrow(p, end, t);
#endif
}

// The digit string of R + 1 from that of R (eleven digits, the last in the highest 4 bits;
// R below 10^11 - 1): the nines at the end become zeros, and the digit before them grows.
inline std::uint64_t next_digit_string(std::uint64_t s) {
    const std::uint64_t t = s ^ 0x99999999999;
    // Bit 4i set: digit i is not 9.
    const std::uint64_t not_nine = (t | (t >> 1) | (t >> 2) | (t >> 3)) & 0x11111111111;
    const int k = 63 - std::countl_zero(not_nine);  // the lowest bit of the last such digit
    return (s & ((std::uint64_t{16} << k) - 1)) + (std::uint64_t{1} << k);
}

// The word of the digit string s of eleven digits (see digit_text), one more in the last
// place where `up` is 1.
//
// The word of a digit text whose two digits after the sixth decimal are not 49 or 50 is its
// digits, one more in the last place from 51 on (see decimal_text_word): rounded_digit_word.
//
// Whether to step up is as random as the digits, so the step goes without a branch where
// the last digit is not 9: it grows by one in its 4 bits. A last 9 carries into the digits
// before it, which takes a branch, one number in twenty where the text has more than six
// decimals.
inline coordinate_word stepped_digit_word(std::uint64_t s, unsigned up, bool negative) {
    // Stepping up a last 9, in one test (a last digit of 9 and one more make 10).
    if ((s >> 40) + up == 10) [[unlikely]] {
        // Eleven nines and one more carry into a sixth digit before the point.
        if (s == 0x99999999999) return scaled_decimal_word(100000000000, negative);
        return digit_string_word(next_digit_string(s), negative);
    }
    return digit_string_word(s + (std::uint64_t{up} << 40), negative);
}

inline coordinate_word rounded_digit_word(const digit_text& t) {
    return stepped_digit_word(t.whole | (std::uint64_t{t.fraction} << 20), t.tail > 0x50,
                              t.negative);
}

// The rest of scan_number_word, out of line (number_text.cpp): a digit text whose two
// digits after the sixth decimal are 49 or 50 (`near_half`, read up to `stop`), and every
// other text (`near_half` null). The end and the word come back as a value: a word stored
// through a reference would have to be in memory, and the common way, which inlines
// scan_number_word, would store every word of a body there (1% of the time of a body).
struct scanned_word {
    const unsigned char* stop;  // null as for scan_number_word
    coordinate_word word;
};
scanned_word scan_uncommon_number(const unsigned char* p, const unsigned char* end,
                                  const digit_text* near_half, const unsigned char* stop);

template <text_lengths Lengths>
inline const unsigned char* scan_body_number(const unsigned char* p, const unsigned char* end,
                                             coordinate_word& word, unsigned& long_texts);

// A text that the reader with six decimals declines, or of another form, read as with steady
// lengths. Out of line: where that reader is chosen, its texts are nearly all taken.
[[gnu::noinline]] inline scanned_word scan_declined_number(const unsigned char* p,
                                                           const unsigned char* end) {
    unsigned not_counted = 0;
    scanned_word read{};
    read.stop = scan_body_number<text_lengths::steady>(p, end, read.word, not_counted);
    return read;
}

// scan_number_word for a body reader: the lengths and the count as for scan_digit_text.
template <text_lengths Lengths>
inline const unsigned char* scan_body_number(const unsigned char* p, const unsigned char* end,
                                             coordinate_word& word, unsigned& long_texts) {
    digit_text t;
    const unsigned char* stop = scan_digit_text<Lengths>(p, end, t, long_texts);
    if constexpr (Lengths == text_lengths::six_decimals && wide_digit_texts) {
        // At most six decimals: the digits are the word, with nothing to round.
        if (stop != nullptr) [[likely]] {
            word = digit_string_word(t.whole | (std::uint64_t{t.fraction} << 20), t.negative);
            return stop;
        }
        const scanned_word other = scan_declined_number(p, end);
        word = other.word;
        return other.stop;
    }
    if (stop != nullptr && !near_half(t)) [[likely]] {
        word = rounded_digit_word(t);
        return stop;
    }
    const scanned_word other = scan_uncommon_number(p, end, stop != nullptr ? &t : nullptr, stop);
    word = other.word;
    return other.stop;
}
}  // namespace detail

inline const unsigned char* scan_number_word(const unsigned char* p, const unsigned char* end,
                                             coordinate_word& word) {
    unsigned long_texts = 0;
    return detail::scan_body_number<detail::text_lengths::steady>(p, end, word, long_texts);
}

}  // namespace trelquin
