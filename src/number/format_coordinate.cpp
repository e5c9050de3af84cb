#include "number/format_coordinate.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "number/bytes.hpp"
#include "number/power_of_five.hpp"
#include "number/uint128.hpp"

// How the digits are made. The value |v| = m * 2^e is scaled to R = |v| * 10^(S-D), the
// integer of its S significant digits. That product is rounded the way an extended-precision
// unit rounds it, to a 64-bit significand with ties to even, and the result is then rounded
// to an integer, ties to even. Below 10^18 (S - D >= 0) the scale factor is an exact integer,
// so the product m * 10^k is exact in 128 bits and the emulation is exact; above it the
// factor is a 128-bit power of five.

namespace trelquin {

namespace {

using detail::power_of_ten;

constexpr char digit_pairs[201] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

constexpr int max_digits = 40;             // the longest digit string
constexpr int value_digits = 18;           // significant digits taken from the value
constexpr int fraction_digits = 6;         // decimals of the fixed form
constexpr double short_form_limit = 1e12;  // below it D <= 12 and R = |v| * 10^6

// Writes the n lowest decimal digits of x (x < 10^n), leading zeros included, two at a time.
template <typename Unsigned>
inline void write_digits(char* out, Unsigned x, int n) {
    while (n >= 2) {
        n -= 2;
        std::memcpy(out + n, digit_pairs + 2 * (x % 100), 2);
        x /= 100;
    }
    if (n == 1) out[0] = static_cast<char>('0' + x);
}

// Rounds the 64-bit significand x times 2^e to an integer, ties to even. The caller knows
// the result fits in 64 bits.
inline std::uint64_t round_to_integer(std::uint64_t x, int e) {
    if (e >= 0) return x << e;
    int s = -e;
    if (s > 64) return 0;                                      // below one half
    if (s == 64) return x > (std::uint64_t{1} << 63) ? 1 : 0;  // one half goes to 0
    std::uint64_t q = x >> s;
    std::uint64_t rem = x & ((std::uint64_t{1} << s) - 1);
    std::uint64_t half = std::uint64_t{1} << (s - 1);
    if (rem > half || (rem == half && (q & 1) != 0)) ++q;
    return q;
}

// R for the exact product M * 2^e (M != 0): M rounded to 64 significant bits, ties to
// even, then to an integer, ties to even.
inline std::uint64_t round_exact_product(uint128 M, int e) {
    if (M.high == 0) return round_to_integer(M.low, e);
    const int s = bit_length(M) - 64;  // 1 to 64
    std::uint64_t top = shift_right(M, s).low;
    const std::uint64_t rem = M.low & (~std::uint64_t{0} >> (64 - s));
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    e += s;
    if (rem > half || (rem == half && (top & 1) != 0)) {
        if (++top == 0) {  // rounded up to 2^64
            top = std::uint64_t{1} << 63;
            ++e;
        }
    }
    return round_to_integer(top, e);
}

// R for m * 2^e * 10^q with q < 0, through the 128-bit power of five: the product is
// rounded to 64 significant bits, ties to even, then to an integer, ties to even. The
// caller's m is a normal significand (2^52 <= m < 2^53).
inline std::uint64_t round_scaled_product(std::uint64_t m, int e, int q) {
    const auto& power = detail::power_of_five_entry(q);
    const uint128 a = multiply(m, power.low);
    const std::uint64_t q0 = a.low;
    const uint128 upper = add(multiply(m, power.high), a.high);  // bits 64 and up of m * T
    int q2_length = 64 - std::countl_zero(upper.high);           // 52 or 53
    std::uint64_t top = shift_right(upper, q2_length).low;
    std::uint64_t rem = upper.low & ((std::uint64_t{1} << q2_length) - 1);
    std::uint64_t half = std::uint64_t{1} << (q2_length - 1);
    int exponent = 64 + q2_length + e + power.exponent + q;
    if (rem > half || (rem == half && (q0 != 0 || (top & 1) != 0))) {
        if (++top == 0) {
            top = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return round_to_integer(top, exponent);
}

// The smallest double that is not below 10^k, for k from 0 to 309 (infinity at 309).
constexpr std::array<double, 310> make_power_thresholds() {
    std::array<double, 310> t{};
    t[309] = std::bit_cast<double>(std::uint64_t{0x7FF} << 52);  // 10^309 > largest double
    for (int k = 0; k < 309; ++k) {
        // 10^k = 5^k * 2^k, and 5^k = T * 2^x + r with r != 0 exactly when x > 0.
        const auto& p = detail::power_of_five_entry(k);
        std::uint64_t h = p.high >> 11;  // top 53 bits of T
        bool inexact = (p.high & 0x7FF) != 0 || p.low != 0 || p.exponent > 0;
        int exponent = p.exponent + k + 75;
        if (inexact && ++h == (std::uint64_t{1} << 53)) {
            h >>= 1;
            ++exponent;
        }
        int biased = exponent + 52 + 1023;
        t[k] = biased >= 0x7FF ? std::bit_cast<double>(std::uint64_t{0x7FF} << 52)
                               : std::bit_cast<double>((std::uint64_t(biased) << 52) |
                                                       (h & ((std::uint64_t{1} << 52) - 1)));
    }
    return t;
}

constexpr std::array<double, 310> power_threshold = make_power_thresholds();

static_assert(power_threshold[0] == 1.0 && power_threshold[12] == 1e12 &&
              power_threshold[22] == 1e22);

inline char* write_fill(char* out, char c, int n) {
    std::memset(out, c, static_cast<std::size_t>(n));
    return out + n;
}

// The count of decimal digits of x, 1 for 0.
inline int decimal_length(std::uint64_t x) {
    int t = ((64 - std::countl_zero(x | 1)) * 1233) >> 12;
    return t + ((x | 1) >= power_of_ten[t]);
}

// The eight decimal digits of x < 10^8 as ASCII in one word, the first digit in the lowest
// byte. Each step splits every lane in two: 4 + 4 digits, then 2 + 2, then 1 + 1; the
// multiplications by 10486 / 2^20 and 103 / 2^10 divide exactly in these ranges, and what a
// shift brings over from the lane above is masked off.
inline std::uint64_t eight_digits(std::uint32_t x) {
    std::uint64_t v = (x / 10000) | (static_cast<std::uint64_t>(x % 10000) << 32);
    std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007F;
    v = hundreds | ((v - hundreds * 100) << 16);
    std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000F;
    v = tens | ((v - tens * 10) << 8);
    return v + 0x3030303030303030;
}

// The digits of R (below 10^18) with the point before the last six, at p; returns the end.
// Eight bytes go out at a time, and the last of them lies one past the end returned: at
// most 21 bytes in all, within the room for the longest text.
inline char* write_scaled(char* p, std::uint64_t r) {
    if (r < 10000000000) [[likely]] {
        // At most four digits before the point: the ten digits of R are two, then eight.
        const auto high = static_cast<std::uint32_t>(r / 100000000);
        const std::uint64_t low = eight_digits(static_cast<std::uint32_t>(r % 100000000));
        const std::uint64_t pair = static_cast<unsigned char>(digit_pairs[2 * high]) |
                                   (static_cast<unsigned char>(digit_pairs[2 * high + 1]) << 8);
        const int n = decimal_length(r / 1000000);
        store_little_bytes(p, ((pair | (low << 16)) & 0xFFFFFFFF) >> (8 * (4 - n)), 4);
        p += n;
        store_little_64(p, ((low >> 16) << 8) | '.');
        return p + 7;
    }
    const std::uint64_t whole = r / 1000000;
    const auto fraction = static_cast<std::uint32_t>(r - whole * 1000000);
    if (whole >= 100000000) {
        const auto high = static_cast<std::uint32_t>(whole / 100000000);  // below 10^4
        const int n = decimal_length(high);
        store_little_64(p, eight_digits(high) >> (8 * (8 - n)));
        p += n;
        store_little_64(p, eight_digits(static_cast<std::uint32_t>(whole % 100000000)));
        p += 8;
    } else {
        const int n = decimal_length(whole);
        store_little_64(p, eight_digits(static_cast<std::uint32_t>(whole)) >> (8 * (8 - n)));
        p += n;
    }
    store_little_64(p, ((eight_digits(fraction) >> 16) << 8) | '.');
    return p + 7;
}

// |v| < 10^12: the digits of R = |v| * 10^6 with the point before the last six.
inline char* write_short_form(char* p, std::uint64_t m, int e) {
    return write_scaled(p, round_exact_product(multiply(m, 1000000), e));
}

// |v| >= 10^12: D >= 13 and S = 18.
char* write_long_form(char* p, std::uint64_t m, int e, double magnitude) {
    // |v| lies in [2^E, 2^(E+1)), so D is floor(E log10 2) + 1 or one more.
    int binary_exponent = e + 63 - std::countl_zero(m);
    int d = ((binary_exponent * 78913) >> 18) + 1;
    if (!(magnitude < power_threshold[static_cast<std::size_t>(d)])) ++d;

    std::uint64_t r = d <= value_digits
                          ? round_exact_product(multiply(m, power_of_ten[value_digits - d]), e)
                          : round_scaled_product(m, e, value_digits - d);
    if (r == power_of_ten[value_digits]) {  // carried into a new leading digit
        r = power_of_ten[value_digits - 1];
        ++d;
    }
    char digits[value_digits];
    write_digits(digits, r, value_digits);

    if (d <= max_digits) {
        int total = std::min(d + fraction_digits, max_digits);
        if (d <= value_digits) {
            std::memcpy(p, digits, static_cast<std::size_t>(d));
            p += d;
            *p++ = '.';
            std::memcpy(p, digits + d, static_cast<std::size_t>(value_digits - d));
            p += value_digits - d;
            return write_fill(p, '0', total - value_digits);
        }
        std::memcpy(p, digits, value_digits);
        p = write_fill(p + value_digits, '0', d - value_digits);
        if (d == max_digits) return p;  // no decimals remain, and no point
        *p++ = '.';
        return write_fill(p, '0', total - d);
    }

    // The exponent form: one digit, the point, 39 digits, e+ and D - 1 (40 to 308).
    *p++ = digits[0];
    *p++ = '.';
    std::memcpy(p, digits + 1, value_digits - 1);
    p = write_fill(p + value_digits - 1, '0', max_digits - value_digits);
    *p++ = 'e';
    *p++ = '+';
    int x = d - 1;
    if (x >= 100) {
        *p++ = static_cast<char>('0' + x / 100);
        x %= 100;
    }
    std::memcpy(p, digit_pairs + 2 * x, 2);
    return p + 2;
}

}  // namespace

std::size_t format_coordinate(double v, char* out) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    bool negative = (bits >> 63) != 0;
    std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
    int biased = static_cast<int>(magnitude_bits >> 52);
    std::uint64_t fraction = magnitude_bits & ((std::uint64_t{1} << 52) - 1);
    char* p = out;
    if (biased == 0x7FF) {
        *p++ = negative ? '-' : '+';
        std::memcpy(p, fraction != 0 ? "NAN" : "INF", 3);
        return 4;
    }
    *p = '-';  // kept only for a negative value, without a branch on the sign
    p += negative;
    if (magnitude_bits == 0) {
        std::memcpy(p, "0.000000", 8);
        return static_cast<std::size_t>(p + 8 - out);
    }
    std::uint64_t m = biased != 0 ? fraction | (std::uint64_t{1} << 52) : fraction;
    int e = biased != 0 ? biased - 1075 : -1074;
    if (magnitude_bits < std::bit_cast<std::uint64_t>(short_form_limit)) [[likely]]
        p = write_short_form(p, m, e);
    else
        p = write_long_form(p, m, e, std::bit_cast<double>(magnitude_bits));
    return static_cast<std::size_t>(p - out);
}

std::uint64_t coordinate_scaled(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if (bits == 0) return 0;
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased != 0 ? fraction | (std::uint64_t{1} << 52) : fraction;
    const int e = biased != 0 ? biased - 1075 : -1074;
    // What write_short_form writes.
    return round_exact_product(multiply(m, 1000000), e);
}

coordinate_word coordinate_word_of(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const bool negative = (bits >> 63) != 0;
    const std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
    // From 2^44 / 10^6 (about 1.8e7) on, R does not fit; 1e8 is a bound that is quick to test,
    // and R is tested below. Infinities and NaNs lie above it too.
    if (magnitude_bits >= std::bit_cast<std::uint64_t>(1e8)) return double_word(v);
    const std::uint64_t r = coordinate_scaled(std::bit_cast<double>(magnitude_bits));
    if (r >= (std::uint64_t{1} << 44)) return double_word(v);
    return scaled_decimal_word(r, negative);
}

std::size_t format_coordinate_word(coordinate_word w, char* out) {
    if (!is_decimal_word(w)) return format_coordinate(std::bit_cast<double>(w), out);
    // R is the integer of the coordinate text: its digits with the point before the last
    // six, and the sign of the number text.
    char* p = out;
    *p = '-';
    p += decimal_negative(w);
    return static_cast<std::size_t>(write_scaled(p, decimal_scaled(w)) - out);
}

}  // namespace trelquin
