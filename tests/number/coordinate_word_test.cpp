// The decimal form of a stored coordinate must write exactly what its double writes.
#include "number/coordinate_word.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "number/format_coordinate.hpp"
#include "number/number_text.hpp"

namespace trelquin {
namespace {

// Builds the text from integers alone, so no rounding enters it: digits 12 with 4 decimals has
// scale 10000, whole 0 and fraction 12, which the zero padding to four places turns into 0.0012.
std::string text_of(std::uint64_t digits, int decimals, bool negative) {
    std::uint64_t scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    char buffer[48];
    const auto whole = static_cast<unsigned long long>(digits / scale);
    const auto fraction = static_cast<unsigned long long>(digits % scale);
    // Without decimals the text gets no point at all, so 5 is written as "5" and not "5.".
    if (decimals == 0)
        std::snprintf(buffer, sizeof buffer, "%s%llu", negative ? "-" : "", whole);
    else
        std::snprintf(buffer, sizeof buffer, "%s%llu.%0*llu", negative ? "-" : "", whole, decimals,
                      fraction);
    return buffer;
}

// Takes one number through word, text and back, with strtod as the judge. A failed ASSERT returns
// from this helper only, so the calling loop goes on to its next number.
void expect_same_text(std::uint64_t digits, int decimals, bool negative) {
    const std::string text = text_of(digits, decimals, negative);
    const double v = std::strtod(text.c_str(), nullptr);  // the reference reader
    const coordinate_word w = decimal_word(digits, decimals, negative);
    ASSERT_TRUE(is_decimal_word(w)) << text;
    char a[64], b[64];
    const std::size_t na = format_coordinate_word(w, a);
    const std::size_t nb = format_coordinate(v, b);
    ASSERT_EQ(std::string(a, na), std::string(b, nb)) << text;
    // Bits are compared because == would let 0.0 pass for -0.0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(coordinate_value(w)), std::bit_cast<std::uint64_t>(v))
        << text;
    // As a triangle line writes it: the text and a blank.
    char c[64];
    char* end = put_coordinate(w, c);
    ASSERT_EQ(std::string(c, static_cast<std::size_t>(end - c)), std::string(b, nb) + " ") << text;
    // Read back from the text, by the rule and by its fast face: the same word.
    unsigned char in[64 + number_lookahead] = {};
    std::memcpy(in, text.data(), text.size());
    // The comma ends the number inside the block. Without it the text could still go on at the
    // block's end, and the reader would not be done.
    in[text.size()] = ',';
    number_reader r;
    ASSERT_EQ(read_number_text(r, in, in + text.size() + 1), in + text.size()) << text;
    ASSERT_TRUE(r.done()) << text;
    ASSERT_EQ(number_word(r), w) << text;
    coordinate_word fast = 0;
    const unsigned char* stop = scan_number_word(in, in + text.size() + 1, fast);
    // Counts the characters after the point: "0.0012" has 6 characters with its point at index 1,
    // which leaves 4.
    if (text.find('.') == std::string::npos || text.size() - text.find('.') - 1 <= 6) {
        ASSERT_EQ(stop, in + text.size()) << text;
        ASSERT_EQ(fast, w) << text;
    }
}

TEST(CoordinateWord, DecimalFormWritesWhatTheDoubleWrites) {
    struct row {
        std::uint64_t digits;
        int decimals;
        bool negative;
    } rows[] = {
        {0, 0, false},
        {0, 0, true},
        {0, 6, true},
        {5, 0, false},
        {5, 1, true},
        {12, 4, false},
        {9999999, 0, false},
        {9999999999999, 6, true},
        {1, 6, false},
        {5, 6, false},
        {1000000, 6, true},
        {4595374, 6, false},
        {78125, 6, false},
        {234375, 6, false},
        {1234567123456, 6, true},
    };
    for (const row& r : rows)
        expect_same_text(r.digits, r.decimals, r.negative);
}

// At most 7 digits before the point and 6 after it keep the value, in millionths, to
// 9999999999999, below the 2^44 where decimal words end. With no digits drawn, the number is a
// plain or negative zero.
TEST(CoordinateWord, RandomShortTexts) {
    std::mt19937_64 gen(20261222);
    for (int i = 0; i < 1000000; ++i) {
        const int whole_digits = static_cast<int>(gen() % 8);
        const int decimals = static_cast<int>(gen() % 7);
        std::uint64_t digits = 0;
        // A leading digit may be 0, so shorter numbers occur as well.
        for (int k = 0; k < whole_digits + decimals; ++k)
            digits = digits * 10 + gen() % 10;
        expect_same_text(digits, decimals, gen() % 2 == 0);
    }
}

TEST(CoordinateWord, DoublesKeepTheirBits) {
    for (double v : {0.0, -0.0, 1.5, -1e300, 4.9406564584124654e-324,
                     -std::numeric_limits<double>::infinity(), -std::nan("")}) {
        coordinate_word w = double_word(v);
        EXPECT_FALSE(is_decimal_word(w));
        // A NaN is unequal even to itself, so only its bits can show that it came back unchanged.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(coordinate_value(w)),
                  std::bit_cast<std::uint64_t>(v));
    }
    // A positive NaN in the decimal range stays a positive NaN.
    coordinate_word w = double_word(std::bit_cast<double>(std::uint64_t{0x7FF8000000000123}));
    EXPECT_FALSE(is_decimal_word(w));
    char out[64];
    // The formatter fills the buffer while the arguments are evaluated, before the string's
    // constructor copies from it.
    EXPECT_EQ(std::string(out, format_coordinate_word(w, out)), "+NAN");
}

}  // namespace
}  // namespace trelquin
