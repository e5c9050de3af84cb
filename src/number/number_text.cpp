#include "number/number_text.hpp"

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#include "number/format_coordinate.hpp"
#include "number/power_of_five.hpp"
#include "number/uint128.hpp"

namespace trelquin {

namespace {

using detail::power_of_ten;

// Significant digits of the mantissa that count; later ones only scale the value.
constexpr int max_significant_digits = 18;

// Exponent digits beyond this magnitude cannot change the result: the accumulator stops
// growing there, so no exponent text overflows it.
constexpr std::int64_t exponent_cap = 1'000'000'000;

constexpr double exact_power_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr double largest_double = std::numeric_limits<double>::max();

// The smallest positive double is 2^-1074 = 4.9406564584124654417...e-324. A mantissa of
// 18 digits d.dddd...e-324 lies below it exactly when its digits are at most these.
constexpr std::uint64_t smallest_double_digits = 494065645841246544;

int digit_count(std::uint64_t m) {
    int n = 1;
    while (n < 19 && m >= power_of_ten[n])
        ++n;
    return n;
}

// The double nearest to w * 10^q, ties to even (w nonzero, below 2^64, and q in the range
// of the power table). Eisel-Lemire: the top bits of w times a 128-bit power of five decide
// the rounding; for a 64-bit w no product is ever ambiguous. An infinity is returned for a
// value too large for a double.
std::uint64_t eisel_lemire(std::int64_t q, std::uint64_t w) {
    constexpr int mantissa_bits = 52;
    constexpr int minimum_exponent = -1023;
    constexpr int infinite_power = 0x7FF;

    int lz = std::countl_zero(w);
    w <<= lz;

    const auto& power = detail::power_of_five_entry(static_cast<int>(q));
    const uint128 first = multiply(w, power.high);
    std::uint64_t high = first.high;
    std::uint64_t low = first.low;
    constexpr std::uint64_t precision_mask = ~std::uint64_t{0} >> (mantissa_bits + 3);
    if ((high & precision_mask) == precision_mask) {
        const std::uint64_t second_high = multiply(w, power.low).high;
        low += second_high;
        if (second_high > low) ++high;
    }

    int upperbit = static_cast<int>(high >> 63);
    int shift = upperbit + 64 - mantissa_bits - 3;
    std::uint64_t mantissa = high >> shift;
    // floor(q * log2(10)) + 63, exact over the table's range.
    int power2 =
        static_cast<int>((((152170 + 65536) * q) >> 16) + 63) + upperbit - lz - minimum_exponent;

    if (power2 <= 0) {  // a subnormal, or zero
        if (-power2 + 1 >= 64) return 0;
        mantissa >>= -power2 + 1;
        mantissa += mantissa & 1;
        mantissa >>= 1;
        // Rounding may have carried into the smallest normal exponent.
        power2 = mantissa < (std::uint64_t{1} << mantissa_bits) ? 0 : 1;
        return mantissa | (static_cast<std::uint64_t>(power2) << mantissa_bits);
    }

    // An exact tie (nothing but zeros dropped) rounds to even; only small q can give one.
    if (low <= 1 && q >= -4 && q <= 23 && (mantissa & 3) == 1 && (mantissa << shift) == high)
        mantissa &= ~std::uint64_t{1};

    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (std::uint64_t{2} << mantissa_bits)) {
        mantissa = std::uint64_t{1} << mantissa_bits;
        ++power2;
    }
    mantissa &= ~(std::uint64_t{1} << mantissa_bits);
    if (power2 >= infinite_power) return std::uint64_t{infinite_power} << mantissa_bits;
    return mantissa | (static_cast<std::uint64_t>(power2) << mantissa_bits);
}

// The value of the mantissa digits m (at most 18) times 10^q, with the range rules: beyond
// the largest double it is the largest double, a nonzero value below the smallest positive
// double is zero, and everything else is the nearest double.
double decimal_value(bool negative, std::uint64_t m, std::int64_t q) {
    double v;
    if (FLT_EVAL_METHOD == 0 && m <= (std::uint64_t{1} << 53) && q >= -22 && q <= 22) {
        // Both operands are exact, so the one rounding of the division or product is the
        // correct one; the value is far inside the range.
        double x = static_cast<double>(m);
        v = q < 0 ? x / exact_power_of_ten[-q] : x * exact_power_of_ten[q];
    } else if (m == 0) {
        v = 0.0;
    } else {
        // The value lies in [10^magnitude, 10^(magnitude+1)).
        int digits = digit_count(m);
        std::int64_t magnitude = q + digits - 1;
        if (magnitude > 308) {
            v = largest_double;
        } else if (magnitude < -324 ||
                   (magnitude == -324 &&
                    m * power_of_ten[max_significant_digits - digits] <= smallest_double_digits)) {
            v = 0.0;
        } else {
            v = std::bit_cast<double>(eisel_lemire(q, m));
            if (v > largest_double) v = largest_double;
        }
    }
    return negative ? -v : v;
}

constexpr bool is_digit(unsigned c) {
    return c - '0' < 10;
}

constexpr bool is_blank(unsigned c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

using phase = number_reader::phase;
using kind = number_reader::kind;

void end_number(number_reader& r) {
    r.result = r.any_digit ? kind::number : kind::failed;
    r.at = phase::done;
}

}  // namespace

// Each byte taken adds one to the length; at the longest length the text ends without a look
// at the next byte. A byte that cannot go on with the text ends it and is not taken.
const unsigned char* read_number_text(number_reader& r, const unsigned char* p,
                                      const unsigned char* end) {
    while (p != end && r.at != phase::done) {
        if (r.length == max_number_text) {
            finish_number_text(r);
            break;
        }
        // The bytes this call may still take before the text reaches its longest length.
        const unsigned char* const limit =
            end - p > max_number_text - r.length ? p + (max_number_text - r.length) : end;
        const unsigned char* const from = p;
        const unsigned c = *p;
        switch (r.at) {
            case phase::start:
                if (is_blank(c)) {
                    ++p;
                    continue;  // blanks before the text are not counted
                }
                if (c == '+' || c == '-') {
                    r.negative = c == '-';
                    r.at = phase::after_sign;
                    ++p;
                } else {
                    r.at = phase::mantissa;
                }
                break;
            case phase::after_sign:
                if (c == 'I' || c == 'N') {
                    r.word_first = static_cast<char>(c);
                    r.word_matched = 1;
                    r.at = phase::word;
                    ++p;
                } else {
                    r.at = phase::mantissa;
                }
                break;
            case phase::word: {
                const char* word = r.word_first == 'I' ? "INF" : "NAN";
                if (c != static_cast<unsigned char>(word[r.word_matched])) {
                    r.result = kind::failed;  // the letter that differs is not taken
                    r.at = phase::done;
                    break;
                }
                ++p;
                if (++r.word_matched == 3) {
                    r.result = r.word_first == 'I' ? kind::infinity : kind::nan;
                    r.at = phase::done;
                }
                break;
            }
            case phase::mantissa:
                for (; p != limit; ++p) {
                    const unsigned d = static_cast<unsigned>(*p) - '0';
                    if (d < 10) {
                        r.any_digit = true;
                        if (r.significant < 18) {
                            if (r.significant > 0 || d != 0) {
                                r.digits = r.digits * 10 + d;
                                ++r.significant;
                            }
                            r.scale -= r.point;
                        } else if (!r.point) {
                            ++r.scale;  // a dropped digit before the point still scales
                        }
                    } else if (*p == '.' && !r.point) {
                        r.point = true;
                    } else {
                        break;
                    }
                }
                if (p == limit) break;
                if (!r.any_digit) {
                    r.at = phase::done;  // no number: the byte after it is not taken
                } else if (*p == 'e' || *p == 'E') {
                    r.at = phase::exponent_sign;
                    ++p;
                } else {
                    end_number(r);
                }
                break;
            case phase::exponent_sign:
                if (c == '+' || c == '-') {
                    r.exponent_negative = c == '-';
                    ++p;
                }
                r.at = phase::exponent;
                break;
            case phase::exponent:
                for (; p != limit && is_digit(*p); ++p)
                    if (r.exponent < exponent_cap) r.exponent = r.exponent * 10 + (*p - '0');
                if (p != limit) end_number(r);
                break;
            case phase::done:
                break;
        }
        r.length += p - from;
    }
    return p;
}

void finish_number_text(number_reader& r) {
    switch (r.at) {
        case phase::start:
        case phase::after_sign:
        case phase::word:
            r.result = kind::failed;
            r.at = phase::done;
            break;
        case phase::mantissa:
        case phase::exponent_sign:
        case phase::exponent:
            end_number(r);
            break;
        case phase::done:
            break;
    }
}

namespace {

std::int64_t decimal_power(const number_reader& r) {
    return r.scale + (r.exponent_negative ? -r.exponent : r.exponent);
}

}  // namespace

double number_value(const number_reader& r) {
    switch (r.result) {
        case kind::failed:
            return 0.0;
        case kind::infinity:
            return r.negative ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
        case kind::nan:
            return r.negative ? -std::numeric_limits<double>::quiet_NaN()
                              : std::numeric_limits<double>::quiet_NaN();
        case kind::number:
            break;
    }
    return decimal_value(r.negative, r.digits, decimal_power(r));
}

// The six decimals of a number text, decided from its digits.
//
// Let X = digits * 10^power be the value of the text's first 18 significant digits (the later
// ones never count), v the double the text reads as, and Y = |X| * 10^6 = A + f with A an
// integer and 0 <= f < 1. The coordinate text of v writes R = round(P), where P is |v| * 10^6
// rounded to a 64-bit significand (each rounding to nearest, ties to even; this is the rule
// for |v| below 10^12). The digits give A, or A + 1 when f > 1/2; they give R whenever
//
//     |f - 1/2| > Y * 2^-51.
//
// Proof. If Y < 1/4, then P <= Y (1 + 2^-51) < 1/2 and R = 0 = A. Otherwise |v| is a normal
// double, and v is the double nearest to X, or at worst its neighbour when X lies almost
// halfway between two: |v - X| <= ulp(v) <= 2^-52 |v|, so |v| <= |X| / (1 - 2^-52). The
// product's rounding adds at most half a unit of its 64-bit significand, 2^-64 |v| 10^6.
// Together |P - Y| <= 10^6 |v| (2^-52 + 2^-64) <= Y (2^-52 + 2^-64) / (1 - 2^-52) < Y 2^-51.
// So when f lies farther than that from 1/2, P lies strictly on the same side of A + 1/2 as Y
// (and within 1/2 of A or of A + 1, as Y 2^-51 < 1/2 for every Y below 2^50): R = A for
// f < 1/2, A + 1 for f > 1/2.
//
// A decimal word holds R below 2^44, so Y < 2^44 + 1. In integers, with Y = digits / u for
// u = 10^k and f = rest / u (rest = digits mod u), the test reads
//
//     |2 rest - u| * 2^50 > digits,   that is   |2 rest - u| > floor(digits / 2^50),
//
// as the left side is an integer. So a text goes to the double only when it lies within
// Y 2^-51 of a halfway point, less than 2^-7 of a unit of the sixth decimal for every word;
// and a text of at most 15 significant digits (digits below 2^50) only when it is an exact
// tie. (A text that stops at its seventh decimal with a 5, as "%.9g" writes one in ten of
// the numbers from 10 to 100, is such a tie, which only the double can decide: 4.5953735 is
// stored just below it, and its product rounds to the tie itself.)
//
// The test reads X as the rule does, from the first 18 significant digits: the later ones
// count no more here than for the double.
namespace {
constexpr std::uint64_t word_limit = std::uint64_t{1} << 44;
// 2^44 / 10^k, rounded down, for the shifts of an integer Y that may fit.
constexpr auto word_limit_over = [] {
    std::array<std::uint64_t, 14> t{};
    for (std::size_t k = 0; k < t.size(); ++k)
        t[k] = word_limit / power_of_ten[k];
    return t;
}();
}  // namespace

coordinate_word decimal_text_word(bool negative, std::uint64_t digits, std::int64_t power) {
    if (digits == 0) return scaled_decimal_word(0, negative);
    const std::int64_t shift = power + 6;  // Y = digits * 10^shift
    if (shift >= 0) {
        // An integer Y: exact, when it fits.
        const std::uint64_t limit = shift < static_cast<std::int64_t>(word_limit_over.size())
                                        ? word_limit_over[static_cast<std::size_t>(shift)]
                                        : 0;
        if (digits < limit) return scaled_decimal_word(digits * power_of_ten[shift], negative);
        // Beyond 2^44 so is R (see above for a Y that is not an integer): the double's word.
        if (digits > limit) return double_word(decimal_value(negative, digits, power));
        return coordinate_word_of(decimal_value(negative, digits, power));
    }
    // Y = A + f below 10^18 / 10^-shift; from 20 places on f is below 1/100.
    if (shift < -19) return scaled_decimal_word(0, negative);
    const std::uint64_t unit = power_of_ten[-shift];
    const std::uint64_t a = digits / unit;
    const std::uint64_t rest = digits % unit;
    const std::uint64_t other = unit - rest;  // |2 rest - unit| without an overflow
    const std::uint64_t from_half = rest > other ? rest - other : other - rest;
    // From A = 2^44 on, R is 2^44 or more, as |P - Y| < Y 2^-51 < 1/2: the double's word.
    if (a >= word_limit) return double_word(decimal_value(negative, digits, power));
    if (from_half <= (digits >> 50) || a == word_limit - 1)
        return coordinate_word_of(decimal_value(negative, digits, power));
    return scaled_decimal_word(a + (rest > other), negative);
}

coordinate_word number_word(const number_reader& r) {
    if (r.result == kind::number) return decimal_text_word(r.negative, r.digits, decimal_power(r));
    return coordinate_word_of(number_value(r));
}

namespace detail {

scanned_word read_by_rule(const unsigned char* p, const unsigned char* end) {
    number_reader r;
    const unsigned char* stop = read_number_text(r, p, end);
    if (!r.done()) return {nullptr, 0};
    return {stop, number_word(r)};
}

namespace {

// A run of at most 23 digits at q, eight bytes at a time, taken into `digits` (which may
// wrap where the run is long): moves q past it and returns its length, or 24 for a longer
// run (q and digits then of no use). Reads 8 bytes from q, and 8 more from each eight
// digits on that end before `end`.
inline int take_digit_run(const unsigned char*& q, const unsigned char* end,
                          std::uint64_t& digits) {
    int run = 0;
    for (;;) {
        const std::uint64_t w = load_eight(q);
        const int n = leading_digits(w);
        if (n < 8) {
            digits = digits * small_integer_powers[n] + digits_value(w, n);
            q += n;
            return run + n;
        }
        if (run == 16) return 24;
        digits = digits * 100000000 + eight_digits_value(w);
        q += 8;
        run += 8;
        if (q >= end) return 24;
    }
}

}  // namespace

// Read as the rule reads the texts it takes, in one pass without its phases.
lexed_text lex_general(const unsigned char* p, const unsigned char* end) {
    lexed_text out{nullptr, {}};
    number_fields& f = out.fields;
    f.general = true;
    const unsigned char* q = p;
    f.negative = *q == '-';
    q += f.negative;
    std::uint64_t digits = 0;
    int significant = 0;
    std::int64_t scale = 0;
    std::int64_t whole_digits = 0;
    bool point = false;
    bool any_digit = false;
    // Most mantissas have at most 18 digits in all, the zeros ahead of the first that is not
    // one included. Read eight bytes at a time, their digits are all kept, each after the
    // point lowers the scale, and the text goes on after them as below. Any other mantissa,
    // and one that reaches `end`, is read a byte at a time.
    bool taken_whole = false;
    {
        const unsigned char* r = q;
        std::uint64_t d = 0;
        const int whole = take_digit_run(r, end, d);
        int fraction = 0;
        bool dot = false;
        if (whole < 24 && r < end && *r == '.') {
            dot = true;
            ++r;
            fraction = r < end ? take_digit_run(r, end, d) : 24;
        }
        if (whole + fraction <= max_significant_digits && r < end) {
            taken_whole = true;
            q = r;
            digits = d;
            scale = -fraction;
            whole_digits = whole;
            point = dot;
            any_digit = whole + fraction > 0;
        }
    }
    for (; !taken_whole && q != end; ++q) {
        const unsigned d = static_cast<unsigned>(*q) - '0';
        if (d < 10) {
            any_digit = true;
            whole_digits += !point;
            if (significant < max_significant_digits) {
                if (significant > 0 || d != 0) {
                    digits = digits * 10 + d;
                    ++significant;
                }
                scale -= point;
            } else if (!point) {
                ++scale;  // a dropped digit before the point still scales
            }
        } else if (*q == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit || q == end) return out;
    std::int64_t exponent = 0;
    if (*q == 'e' || *q == 'E') {
        ++q;
        const bool exponent_negative = q != end && *q == '-';
        if (q != end && (*q == '+' || *q == '-')) ++q;
        for (; q != end && is_digit(*q); ++q)
            if (exponent < exponent_cap) exponent = exponent * 10 + (*q - '0');
        if (q == end) return out;
        if (exponent_negative) exponent = -exponent;
    }
    if (q - p >= max_number_text) return out;
    f.digits = digits;
    f.scale = scale;
    f.exponent = exponent;
    f.whole_digits = whole_digits;
    out.stop = q;
    return out;
}

// Seven or eight digits after the point: the digits read already are all of them, and the
// text lies either 10^-8 below the halfway point of its sixth decimal (49 with eight), which
// no double nor rounding of it comes near, or on it (5 with seven, 50 with eight). There the
// text's double decides, rounded as the coordinate text rounds it: it gives the digits or one
// more in the last place. (This is what decimal_text_word makes of such a text, without
// dividing by a power of ten and taking the word of R apart into digits again.)
coordinate_word near_half_digit_word(std::uint64_t s, unsigned tail, bool negative) {
    unsigned up = 0;
    if (tail == 0x50) {
        const std::uint64_t digits = digit_string_value(s, 11);
        up = coordinate_scaled(decimal_value(false, 10 * digits + 5, -7)) != digits;
    }
    return stepped_digit_word(s, up, negative);
}

}  // namespace detail

}  // namespace trelquin
