// The number text read in one pass within a block: the lexer, which finds where a text ends
// and its fields; the ladder, which makes the coordinate word of the fields; and the watch of
// text lengths, which tells a body reader how far the lexer should look ahead. Included by
// number_text.hpp, whose rule (read_number_text) the lexer and the ladder together are a
// face of: a test runs every configuration of them beside the rule.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "number/bytes.hpp"
#include "number/coordinate_word.hpp"

#include "platform/simd.hpp"

namespace trelquin {

inline constexpr std::int64_t max_number_text = 32767;

// How the lexer reads a text. It looks at `lookahead` bytes of every text at once (8, 16 or
// 32): 8 with eight-byte words on any machine, 16 and 32 with the sixteen-byte primitives
// (the machine's own where `native`, their scalar twins otherwise). Whether the digits of a
// text go on past the first 16 bytes takes a branch, which the processor predicts where the
// texts keep to one style; looking at 32 bytes of every text takes none, for a few more
// instructions on each. With `six_decimals` the lexer declines any text with a seventh
// decimal, and counts it: a reader that expects none neither looks at the digits past the
// sixth nor rounds at it.
struct lexer_config {
    int lookahead;
    bool six_decimals;
    bool native;
};

// The fields of one number text. The digit form (`general` false): an optional '-', at most
// five digits, an optional point and any number of digits after it, at least one digit in
// all, at most eight decimals where the two after the sixth are 49 or 50. Any other text the
// lexer takes has the general form.
struct number_fields {
    bool negative;
    bool general;
    // The digit form.
    std::uint32_t whole;     // the five digits before the point, zeros ahead, the ones last
    std::uint32_t fraction;  // the first six after it, zeros after them where it has fewer
    unsigned tail;           // the next two after those, the first times 16 plus the second
                             // (zeros where the text has none): 0x49 stands for 49
    // The general form: the value is digits * 10^(scale + exponent).
    std::uint64_t digits;       // the first 18 significant digits
    std::int64_t scale;         // the power of ten they stand at, without the exponent
    std::int64_t exponent;      // the exponent's value, capped
    std::int64_t whole_digits;  // how many digits stand before the point, zeros included
};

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

// Whether the two digits after the sixth decimal are 49 or 50 (0x4A to 0x4F are no digits).
inline bool near_half(const number_fields& f) {
    return f.tail - 0x49 < 8;
}

// The digit form, sixteen or 32 bytes at a time. The sign, five digits, the point and eight
// digits after it fit in the first sixteen; a longer run of digits is passed over sixteen at
// a time. Looking at 16, each text whose digits run to the end of its first sixteen bytes
// counts in `long_texts`; looking at 32, the next sixteen are looked at with every text, and
// nothing is counted. With six decimals, a text with more than six digits after its point is
// declined (null) and counted, and `tail` is 0 for the others.
template <lexer_config C>
inline const unsigned char* lex_digit_form_wide(const unsigned char* p, const unsigned char* end,
                                                number_fields& t, unsigned& long_texts) {
    static_assert(C.lookahead == 16 || C.lookahead == 32);
    const simd::digit_lanes lanes = simd::digits_16<C.native>(p);
    const unsigned minus = *p == '-';
    t.negative = minus != 0;
    // Bit i: the byte i places after the sign is a digit; the bits past the bytes looked at
    // are 0.
    constexpr bool wide = C.lookahead == 32;
    constexpr bool six = C.six_decimals;
    constexpr int looked_at = C.lookahead;
    std::uint32_t digits = lanes.mask;
    if constexpr (wide) digits |= simd::digit_mask_16<C.native>(p + 16) << 16;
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
            // Digits up to the last byte looked at: the rest of the run, loaded from p + 16
            // (see bench/README.md, ledger: long runs loaded from the start).
            if constexpr (!wide) ++long_texts;
            int run = simd::leading_digits_16<C.native>(p + looked_at);
            q = p + looked_at + run;
            while (run == 16) {
                if (q >= end) return nullptr;
                run = simd::leading_digits_16<C.native>(q);
                q += run;
            }
            if (q - p >= max_number_text) return nullptr;
        }
    }
    if (whole + fraction == 0) return nullptr;
    if (q >= end) return nullptr;
    if (ends_badly[*q]) return nullptr;
    const std::uint64_t nibbles = lanes.values;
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
    const auto two = static_cast<std::uint8_t>(static_cast<unsigned>(nibbles >> (4 * (point + 7))) &
                                               tail_masks[fraction]);
    t.tail = std::rotl(two, 4);  // the seventh digit to the upper 4 bits
    return q;
}

// The digit form eight bytes at a time, on any machine. Counts nothing but, with six
// decimals, the texts it declines.
template <lexer_config C>
inline const unsigned char* lex_digit_form_narrow(const unsigned char* p, const unsigned char* end,
                                                  number_fields& t, unsigned& long_texts) {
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
        if constexpr (C.six_decimals) {
            if (fraction > 6) {
                ++long_texts;
                return nullptr;
            }
        }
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
    const bool out =
        (whole + fraction == 0) | (p >= end) | ends_badly[*p] | (p - first >= max_number_text);
    if (out) return nullptr;
    return p;
}

// The lexer, on the digit form: reads the text at p (a number text begins with a number
// character: '-', '.' or a digit), up to where it ends before `end`, into `f`, as C says;
// returns that end, or null for a text of another form (or one that reaches `end`, or one
// with a seventh decimal with six decimals), which lex_general reads. Looks at up to
// number_lookahead bytes from p, and from every byte up to `end`, past `end` too: the
// caller's buffer must hold them.
template <lexer_config C>
inline const unsigned char* lex_digit_form(const unsigned char* p, const unsigned char* end,
                                           number_fields& f, unsigned& long_texts) {
    const unsigned char* q;
    if constexpr (C.lookahead == 8) {
        q = lex_digit_form_narrow<C>(p, end, f, long_texts);
    } else {
        q = lex_digit_form_wide<C>(p, end, f, long_texts);
    }
    f.general = false;
    return q;
}

// The fields of a text and where it ends, as the general lexer gives them back.
struct lexed_text {
    const unsigned char* stop;
    number_fields fields;
};

// The general form, within [p, end): an optional '-', digits with at most one point, an
// optional exponent, and a byte before `end` that ends the text (number_text.cpp). A null
// stop for any other text (no digit in the mantissa, the end of the block, the longest
// length), which only the rule reads.
lexed_text lex_general(const unsigned char* p, const unsigned char* end);

// Whether the digit form that ends at q has more than eight decimals.
inline bool more_than_eight_decimals(const unsigned char* p, const unsigned char* q) {
    const unsigned char* point = p;
    while (*point != '.')
        ++point;
    return q - point > 9;
}

}  // namespace detail

inline constexpr std::size_t number_lookahead = 32;

// The word of the decimal R of a number text with the value digits * 10^power (digits: its
// first 18 significant digits), negative after a '-': number_text.cpp tells how the digits
// decide R, and where the double must.
coordinate_word decimal_text_word(bool negative, std::uint64_t digits, std::int64_t power);

namespace detail {

// The digit string of R + 1 from that of R (eleven digits, the last in the highest 4 bits;
// R below 10^11 - 1): the nines at the end become zeros, and the digit before them grows.
inline std::uint64_t next_digit_string(std::uint64_t s) {
    const std::uint64_t t = s ^ 0x99999999999;
    // Bit 4i set: digit i is not 9.
    const std::uint64_t not_nine = (t | (t >> 1) | (t >> 2) | (t >> 3)) & 0x11111111111;
    const int k = 63 - std::countl_zero(not_nine);  // the lowest bit of the last such digit
    return (s & ((std::uint64_t{16} << k) - 1)) + (std::uint64_t{1} << k);
}

// The word of the digit string s of eleven digits (the digit form's five and six), one more
// in the last place where `up` is 1. Whether to step up is as random as the digits, so the
// step goes without a branch where the last digit is not 9: it grows by one in its 4 bits. A
// last 9 carries into the digits before it, which takes a branch, one number in twenty where
// the text has more than six decimals.
inline coordinate_word stepped_digit_word(std::uint64_t s, unsigned up, bool negative) {
    // Stepping up a last 9, in one test (a last digit of 9 and one more make 10).
    if ((s >> 40) + up == 10) [[unlikely]] {
        // Eleven nines and one more carry into a sixth digit before the point.
        if (s == 0x99999999999) return scaled_decimal_word(100000000000, negative);
        return digit_string_word(next_digit_string(s), negative);
    }
    return digit_string_word(s + (std::uint64_t{up} << 40), negative);
}

// The digit form whose two digits after the sixth decimal are 49 or 50, and which has at
// most eight (number_text.cpp): 10^-8 below the halfway point (49), which no double nor
// rounding of it comes near, or on it (5 or 50), where the text's double decides.
coordinate_word near_half_digit_word(std::uint64_t s, unsigned tail, bool negative);

}  // namespace detail

// The ladder: the word of the fields of a text lexed with C. Each step decides or leaves the
// text to the next: the digit word (at most six decimals: the digits; more, not near a
// halfway point: the digits, one more in the last place from 51 on); the stepped digit word
// (near a halfway point); a signed zero for a value below 10^-7 by its form alone (W digits
// before the point, an exponent of -(W + 7) or less), as "%g", "%.17g" and repr write the
// tiny coordinates; and otherwise decimal_text_word.
template <lexer_config C>
inline coordinate_word number_ladder(const number_fields& f) {
    if (!f.general) [[likely]] {
        const std::uint64_t s = f.whole | (std::uint64_t{f.fraction} << 20);
        if constexpr (C.six_decimals) {
            return digit_string_word(s, f.negative);
        } else {
            if (!detail::near_half(f)) [[likely]]
                return detail::stepped_digit_word(s, f.tail > 0x50, f.negative);
            return detail::near_half_digit_word(s, f.tail, f.negative);
        }
    }
    if (f.exponent <= -(f.whole_digits + 7)) return scaled_decimal_word(0, f.negative);
    return decimal_text_word(f.negative, f.digits, f.scale + f.exponent);
}

namespace detail {

// A word and where its text ends, as a value: a word stored through a reference would have
// to be in memory, and the body readers, which inline the common way, would store every word
// there (see bench/README.md, ledger: words returned by value).
struct scanned_word {
    const unsigned char* stop;
    coordinate_word word;
};

template <lexer_config C>
inline const unsigned char* read_number(const unsigned char* p, const unsigned char* end,
                                        coordinate_word& word, unsigned& long_texts);

// The rule on a text within [p, end) (number_text.cpp): its end and word, or a null end for
// a text that reaches `end`.
scanned_word read_by_rule(const unsigned char* p, const unsigned char* end);

// The rest, for a text the common way below leaves: with six decimals, one the lexer
// declines, read without them; without, one near a halfway point with more than eight
// decimals or of another form, by the general lexer, and what it declines (the words after a
// sign, a text without digits, the longest texts) by the rule. Out of line: where a
// configuration is chosen, its texts nearly all go the common way. Counts nothing (the common
// way has counted the text).
template <lexer_config C>
[[gnu::noinline]] scanned_word read_other_number(const unsigned char* p, const unsigned char* end) {
    if constexpr (C.six_decimals) {
        unsigned not_counted = 0;
        scanned_word read{nullptr, 0};
        read.stop =
            read_number<lexer_config{C.lookahead, false, C.native}>(p, end, read.word, not_counted);
        return read;
    } else {
        const lexed_text g = lex_general(p, end);
        if (g.stop != nullptr) [[likely]]
            return {g.stop, number_ladder<C>(g.fields)};
        // A number text begins at a number character only.
        if (*p != '-' && *p != '.' && static_cast<unsigned>(*p) - '0' >= 10) return {nullptr, 0};
        return read_by_rule(p, end);
    }
}

// The lexer and the ladder, and the rule for what they decline: the end of the text at p and
// its word, or null for a text that reaches `end`, which only the rule reads on, and at a
// byte that begins no number text. Counts in `long_texts` as the lexer does. The common way inline:
// the digit form, and its word by the ladder's first two steps.
template <lexer_config C>
inline const unsigned char* read_number(const unsigned char* p, const unsigned char* end,
                                        coordinate_word& word, unsigned& long_texts) {
    number_fields f;
    const unsigned char* q = lex_digit_form<C>(p, end, f, long_texts);
    if (q != nullptr) [[likely]] {
        if (C.six_decimals || !near_half(f) || !more_than_eight_decimals(p, q)) [[likely]] {
            word = number_ladder<C>(f);
            return q;
        }
    }
    const scanned_word other = read_other_number<C>(p, end);
    word = other.word;
    return other.stop;
}

}  // namespace detail

// ---- the watch of text lengths ------------------------------------------------------------

// How a body reader expects the lengths of its number texts to run: with at most six
// decimals, as "%.6f" and "%g" write them; with steady lengths, whether long or short, as
// "%.9g" and repr write them; or mixed.
enum class text_lengths : unsigned char { six_decimals, steady, mixed };

// The lexer's configuration for each: sixteen bytes at a time where the machine has the
// primitives, 32 with mixed lengths; eight bytes at a time on a machine without them, which
// reads all three ways alike and declines nothing.
constexpr lexer_config lexer_for(text_lengths l) {
    if (!simd::native_is_wide) return {8, false, false};
    switch (l) {
        case text_lengths::six_decimals:
            return {16, true, true};
        case text_lengths::steady:
            return {16, false, true};
        case text_lengths::mixed:
            break;
    }
    return {32, false, true};
}

// Calls read.template operator()<C>() with the lexer's configuration for l: the one choice
// by lengths.
template <class Read>
inline decltype(auto) with_lexer_for(text_lengths l, Read&& read) {
    switch (l) {
        case text_lengths::six_decimals:
            return read.template operator()<lexer_for(text_lengths::six_decimals)>();
        case text_lengths::steady:
            return read.template operator()<lexer_for(text_lengths::steady)>();
        case text_lengths::mixed:
            break;
    }
    return read.template operator()<lexer_for(text_lengths::mixed)>();
}

// How the number texts of the bodies read lately ran, and so how to read the next ones.
// Bodies are read in windows of `window` bodies, with the texts that run long counted, and at
// the end of each window the watch chooses:
// - with six decimals: more than one text in 32 with more decimals than six turns the next
//   windows to steady lengths; after `six_decimals_retry` windows read otherwise, the next
//   steady window that does not turn to mixed lengths is followed by one with six decimals,
//   to look anew. A watch starts with six decimals.
// - with steady lengths, the texts that run past sixteen bytes counted: a window where a
//   tenth to nine tenths of them did turns the next `mixed_windows` windows to mixed
//   lengths, and then one window is read with steady lengths again.
class text_length_watch {
  public:
    static constexpr std::int32_t window = 32;
    static constexpr std::int32_t mixed_windows = 15;
    static constexpr std::int32_t six_decimals_retry = 127;

    text_lengths lengths() const { return lengths_; }

    // After each body read, with the count of its long texts (none with mixed lengths).
    void body_read(unsigned long_texts) {
        long_texts_ += long_texts;
        if (--bodies_left_ == 0) [[unlikely]]
            window_read();
    }

  private:
    void window_read() {
        constexpr unsigned texts = 9 * window;
        switch (lengths_) {
            case text_lengths::six_decimals:
                if (32 * long_texts_ > texts) {
                    lengths_ = text_lengths::steady;
                    until_six_decimals_ = six_decimals_retry;
                }
                break;
            case text_lengths::steady:
                if (10 * long_texts_ >= texts && 10 * long_texts_ <= 9 * texts) {
                    lengths_ = text_lengths::mixed;
                    mixed_left_ = mixed_windows;
                } else if (count_down_to_six_decimals()) {
                    lengths_ = text_lengths::six_decimals;
                }
                break;
            case text_lengths::mixed:
                count_down_to_six_decimals();
                if (--mixed_left_ == 0) lengths_ = text_lengths::steady;
                break;
        }
        bodies_left_ = window;
        long_texts_ = 0;
    }

    // One window more read otherwise; whether six decimals are due again.
    bool count_down_to_six_decimals() {
        if (until_six_decimals_ > 0) --until_six_decimals_;
        return until_six_decimals_ == 0;
    }

    text_lengths lengths_ = text_lengths::six_decimals;
    std::int32_t bodies_left_ = window;
    unsigned long_texts_ = 0;
    std::int32_t mixed_left_ = 0;
    std::int32_t until_six_decimals_ = 0;
};

}  // namespace trelquin
