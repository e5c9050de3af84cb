#include "scan/read_number.hpp"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>

#include "scan/power_of_five.hpp"

namespace trelquin {

namespace {

using detail::power_of_ten;

// The longest number text, leading whitespace not counted.
constexpr std::int64_t max_number_text = 32767;

// Significant digits of the mantissa that count; later ones only scale the value.
constexpr int max_significant_digits = 18;

// Exponent digits beyond this magnitude cannot change the result: the accumulator stops
// growing there, so no exponent text overflows it.
constexpr std::int64_t exponent_cap = 1'000'000'000;

// Returned by next_char when the text has reached its longest length: nothing was read.
constexpr int text_full = -2;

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
    using u128 = detail::uint128;
    u128 first = static_cast<u128>(w) * power.high;
    std::uint64_t high = static_cast<std::uint64_t>(first >> 64);
    std::uint64_t low = static_cast<std::uint64_t>(first);
    constexpr std::uint64_t precision_mask = ~std::uint64_t{0} >> (mantissa_bits + 3);
    if ((high & precision_mask) == precision_mask) {
        u128 second = static_cast<u128>(w) * power.low;
        std::uint64_t second_high = static_cast<std::uint64_t>(second >> 64);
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

constexpr bool is_exponent_letter(int c) {
    return c == 'e' || c == 'E';
}

// The plain number texts: an optional sign, at most 18 significant digits with an optional
// point, an optional exponent, all inside the buffered block and followed there by the
// character that ends the text. Returns false, having consumed nothing, for anything else;
// the careful reader then does the work.
bool read_plain_number(char_source& src, double& result) {
    const unsigned char* p = src.pos;
    // Texts this long are left to the careful reader, which counts the length limit.
    const unsigned char* const limit = src.end - p > 64 ? p + 64 : src.end;

    bool negative = false;
    if (p != limit && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    bool any_digit = false;
    while (p != limit && *p == '0') {
        any_digit = true;
        ++p;
    }
    std::uint64_t m = 0;
    const unsigned char* first = p;
    while (p != limit && is_digit(*p))
        m = m * 10 + static_cast<unsigned>(*p++ - '0');
    std::int64_t significant = p - first;
    std::int64_t q = 0;
    if (p != limit && *p == '.') {
        ++p;
        if (significant == 0) {
            const unsigned char* zeros = p;
            while (p != limit && *p == '0')
                ++p;
            q -= p - zeros;
            any_digit = any_digit || p != zeros;
        }
        const unsigned char* fraction = p;
        while (p != limit && is_digit(*p))
            m = m * 10 + static_cast<unsigned>(*p++ - '0');
        significant += p - fraction;
        q -= p - fraction;
    }
    if (significant > max_significant_digits) return false;
    if (!any_digit && significant == 0) return false;
    if (p != limit && is_exponent_letter(*p)) {
        ++p;
        bool exponent_negative = false;
        if (p != limit && (*p == '+' || *p == '-')) {
            exponent_negative = *p == '-';
            ++p;
        }
        std::int64_t exponent = 0;
        for (; p != limit && is_digit(*p); ++p)
            if (exponent < exponent_cap) exponent = exponent * 10 + (*p - '0');
        q += exponent_negative ? -exponent : exponent;
    }
    if (p == limit) return false;  // the end of the text is not in sight
    src.pos = const_cast<unsigned char*>(p);
    result = decimal_value(negative, m, q);
    return true;
}

// Reads a number text character by character through the source, at block ends, end of
// input, the length limit and the failing forms included.
class careful_reader {
  public:
    explicit careful_reader(char_source& src) : src_(src) {}

    double read() {
        int c = take_char(src_);
        while (is_whitespace(c))
            c = take_char(src_);
        return c == end_of_input ? 0.0 : read_text(c);
    }

  private:
    // The character after the one just added to the text: nothing is read once the text
    // has its longest length.
    int next_char() {
        if (++length_ == max_number_text) return text_full;
        return take_char(src_);
    }

    // Gives back the character that ended the text; end of input and a full text leave
    // nothing to give back.
    void give_back(int c) {
        if (c >= 0) unread_char(src_, c);
    }

    double read_text(int c);

    char_source& src_;
    std::int64_t length_ = 0;
};

double careful_reader::read_text(int c) {
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = next_char();
        if (c == 'I' || c == 'N') {
            const char* word = c == 'I' ? "INF" : "NAN";
            for (int i = 0;;) {
                if (c != word[i]) {
                    give_back(c);
                    return 0.0;
                }
                if (++i == 3) break;
                c = next_char();
            }
            double v = word[0] == 'I' ? std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::quiet_NaN();
            return negative ? -v : v;
        }
    }

    bool any_digit = false;
    bool point = false;
    std::uint64_t m = 0;
    int significant = 0;
    std::int64_t q = 0;
    for (;; c = next_char()) {
        if (is_digit(c)) {
            any_digit = true;
            unsigned d = static_cast<unsigned>(c - '0');
            if (significant < max_significant_digits) {
                if (significant > 0 || d != 0) {
                    m = m * 10 + d;
                    ++significant;
                }
                if (point) --q;
            } else if (!point) {
                ++q;  // a dropped digit before the point still scales the value
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) {
        give_back(c);
        return 0.0;
    }
    if (is_exponent_letter(c)) {
        c = next_char();
        bool exponent_negative = false;
        if (c == '+' || c == '-') {
            exponent_negative = c == '-';
            c = next_char();
        }
        std::int64_t exponent = 0;
        for (; is_digit(c); c = next_char())
            if (exponent < exponent_cap) exponent = exponent * 10 + (c - '0');
        q += exponent_negative ? -exponent : exponent;
    }
    give_back(c);
    return decimal_value(negative, m, q);
}

}  // namespace

double read_number_general(char_source& src) {
    double v;
    if (read_plain_number(src, v)) [[likely]]
        return v;
    return careful_reader(src).read();
}

}  // namespace trelquin
