#include "number/format_coordinate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace trelquin {
namespace {

std::string text_of(double v) {
    char buffer[max_coordinate_text + 8];
    std::size_t n = format_coordinate(v, buffer);
    EXPECT_LE(n, max_coordinate_text);
    return std::string(buffer, n);
}

struct text_case {
    double value;
    const char* text;
};

void PrintTo(const text_case& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class FormatCoordinateTable : public testing::TestWithParam<text_case> {};

TEST_P(FormatCoordinateTable, WritesTheNumberText) {
    const auto& c = GetParam();
    EXPECT_EQ(text_of(c.value), c.text) << "value " << c.value;
}

constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest = std::numeric_limits<double>::denorm_min();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The examples of the number text, each worked out from the value the double holds.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatCoordinateTable,
    testing::Values(
        // 7812.5 exactly: the half goes to the even digit.
        text_case{0.0078125, "0.007812"},
        // 23437.5 exactly: up to the even digit.
        text_case{0.0234375, "0.023438"},
        // 4595373.4999999999999431...: within 2^-44 of the half, so the 64-bit product is
        // the half itself, which goes to the even 4595374.
        text_case{4.5953735, "4.595374"}, text_case{-0.0, "-0.000000"},
        text_case{-0.0000001, "-0.000000"}, text_case{0.0000006, "0.000001"},
        // 99999999999999996863366107917975552: 18 digits rounded at the 18th, 17 zeros.
        text_case{1e35, "99999999999999996900000000000000000.00000"},
        // 10000000000000000303786028427003666890752.
        text_case{1e40, "1.000000000000000030000000000000000000000e+40"},
        // 1797693134862315708145...: the 18th digit rounds up to 1.
        text_case{largest, "1.797693134862315710000000000000000000000e+308"}));

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FormatCoordinateTable,
    testing::Values(
        text_case{1.5, "1.500000"}, text_case{-0.25, "-0.250000"}, text_case{0.0, "0.000000"},
        text_case{123.456789, "123.456789"}, text_case{-98765.4321, "-98765.432100"},
        // The rounding carries into a new leading digit.
        text_case{9.9999999, "10.000000"}, text_case{infinity, "+INF"},
        text_case{-infinity, "-INF"}, text_case{std::numeric_limits<double>::quiet_NaN(), "+NAN"},
        text_case{-std::numeric_limits<double>::quiet_NaN(), "-NAN"},
        text_case{smallest, "0.000000"}, text_case{-smallest, "-0.000000"},
        text_case{1e-300, "0.000000"},
        // 0.49999999999999997737...: below the half.
        text_case{5e-7, "0.000000"}, text_case{-5e-7, "-0.000000"},
        // 1.5000000000000000380... and 2.5000000000000002045...: above the halves.
        text_case{1.5e-6, "0.000002"}, text_case{2.5e-6, "0.000003"}, text_case{9.5e-7, "0.000001"},
        text_case{0.05, "0.050000"},
        // The short form at its top: 999999999999.9998779296875.
        text_case{999999999999.9999, "999999999999.999878"},
        text_case{999999999999.5, "999999999999.500000"}, text_case{1e12, "1000000000000.000000"},
        text_case{5e12, "5000000000000.000000"},
        // From 10^12 on the scale factor is below 10^6; these are exact halves at the 18th
        // digit (100000000000001562.5 and ...4687.5), which go to the even digit.
        text_case{1000000000000.015625, "1000000000000.015620"},
        text_case{1000000000000.046875, "1000000000000.046880"},
        text_case{1000000000000000.25, "1000000000000000.250000"},
        text_case{9007199254740994.0, "9007199254740994.000000"},
        text_case{999999999999999872.0, "999999999999999872.000000"},
        // Digits after the 18th significant one are zeros.
        text_case{1e18, "1000000000000000000.000000"},
        text_case{1e22, "10000000000000000000000.000000"},
        // 99999999999999991611392.
        text_case{1e23, "99999999999999991600000.000000"},
        // 123456789012345685803008 (the double nearest to 123456789012345678901234).
        text_case{123456789012345678901234.0, "123456789012345686000000.000000"},
        // 9999999999999999455752309870428160: D = 34, the last with six decimals.
        text_case{1e34, "9999999999999999460000000000000000.000000"},
        // 999999999999999939709166371603178586112: D = 39, one decimal.
        text_case{1e39, "999999999999999940000000000000000000000.0"},
        // 1999999999999999879418332743206357172224: D = 40, no point.
        text_case{2e39, "1999999999999999880000000000000000000000"},
        text_case{1.5e39, "1499999999999999990000000000000000000000"},
        text_case{-1e40, "-1.000000000000000030000000000000000000000e+40"},
        // 9.99999999999999967e98 keeps a two-digit exponent; 1e100 has three.
        text_case{1e99, "9.999999999999999670000000000000000000000e+98"},
        text_case{1e100, "1.000000000000000020000000000000000000000e+100"},
        // The double 1e153 is 10^153 (1 - 2.67e-19): its 18 digits round up to 10^18, so
        // the exponent grows by one.
        text_case{1e153, "1.000000000000000000000000000000000000000e+153"},
        text_case{1e308, "1.000000000000000010000000000000000000000e+308"},
        text_case{-largest, "-1.797693134862315710000000000000000000000e+308"}));

TEST(FormatCoordinate, LongestTextFillsTheLimit) {
    EXPECT_EQ(text_of(-largest).size(), max_coordinate_text);
}

// The number text of a value from 10^12 up, from the exact decimal expansion that the C
// library prints: 18 significant digits rounded to nearest, zeros after them, and the layout
// by the number of digits before the point. Returns an empty text when the digits after the
// 18th lie within 1/16 of a half: there the 64-bit significand of the scaled value decides
// (and for magnitudes from 10^12 on either neighbour is acceptable), not exact rounding.
std::string exact_long_form(double v) {
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.60f", v);
    std::string whole = exact;
    std::size_t point = whole.find('.');
    std::string digits = whole.substr(0, point) + whole.substr(point + 1);
    int d = static_cast<int>(point);
    std::string r = digits.substr(0, 18);
    double rest = std::strtod(("0." + digits.substr(18, 17)).c_str(), nullptr);
    if (std::fabs(rest - 0.5) < 1.0 / 16) return "";
    if (rest > 0.5) {
        int i = 17;
        while (i >= 0 && r[i] == '9')
            r[i--] = '0';
        if (i < 0) {
            r = "1" + std::string(17, '0');
            ++d;
        } else {
            ++r[i];
        }
    }
    std::string text = r + std::string(static_cast<std::size_t>(std::min(d + 6, 40) - 18), '0');
    if (d > 40) return text.substr(0, 1) + "." + text.substr(1) + "e+" + std::to_string(d - 1);
    if (d == 40) return text;
    return text.substr(0, static_cast<std::size_t>(d)) + "." +
           text.substr(static_cast<std::size_t>(d));
}

TEST(FormatCoordinate, LargeMagnitudesTakeEighteenDigitsFromTheValue) {
    std::vector<double> values;
    // Around every power of ten from 10^12 up, where the number of digits changes.
    for (int k = 12; k <= 308; ++k) {
        double near = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
        double below = near, above = near;
        for (int step = 0; step < 3; ++step) {
            values.push_back(below);
            if (above < largest) values.push_back(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, infinity);
        }
    }
    // And at random over the whole range above 10^12.
    std::mt19937_64 random(99);
    while (values.size() < 30000) {
        double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(random() >> 11), -53),
                              40 + static_cast<int>(random() % 984));
        if (v >= 1e12 && v <= largest) values.push_back(v);
    }
    int checked = 0;
    for (double v : values) {
        std::string expected = exact_long_form(v);
        if (expected.empty()) continue;
        ++checked;
        ASSERT_EQ(text_of(v), expected) << std::hexfloat << v;
        ASSERT_EQ(text_of(-v), "-" + expected) << std::hexfloat << v;
    }
    EXPECT_GT(checked, 25000);
}

// R as the extended format computes it: |v| * 10^6 rounded to the 64-bit significand,
// then to an integer in the default rounding mode (to nearest, ties to even).
std::string extended_reference(double v) {
    long double product = static_cast<long double>(std::fabs(v)) * 1000000.0L;
    auto r = static_cast<std::uint64_t>(std::rintl(product));
    std::string fraction = std::to_string(r % 1000000);
    return std::string(std::signbit(v) ? "-" : "") + std::to_string(r / 1000000) + "." +
           std::string(6 - fraction.size(), '0') + fraction;
}

TEST(FormatCoordinate, ShortFormMatchesExtendedPrecisionHardware) {
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "long double has a " << std::numeric_limits<long double>::digits
                     << "-bit significand here; this comparison needs the 64-bit extended format";

    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    int mismatches = 0;
    auto check = [&](double v) {
        std::string expected = extended_reference(v);
        std::string actual = text_of(v);
        if (actual != expected && ++mismatches <= 10)
            ADD_FAILURE() << "value " << std::hexfloat << v << ": " << actual << " instead of "
                          << expected;
    };

    // Every decade from 10^-8 up to 10^12, uniformly within the decade, with both signs.
    for (int decade = -8; decade < 12; ++decade) {
        double scale = std::pow(10.0, decade);
        for (int i = 0; i < 60000; ++i) {
            double v = unit(random) * scale;
            if (v >= 1e12) continue;
            check((random() & 1) != 0 ? -v : v);
        }
    }

    // Values on and next to halfway points: the doubles nearest to (k + 1/2) / 10^6 and
    // their neighbours, for k of every length from 1 to 18 digits.
    for (int length = 1; length <= 18; ++length) {
        std::uint64_t low =
            length == 1 ? 0 : static_cast<std::uint64_t>(std::pow(10.0, length - 1));
        std::uint64_t high = static_cast<std::uint64_t>(std::pow(10.0, length)) - 1;
        if (length == 18) high = 999999999999999998;
        std::uniform_int_distribution<std::uint64_t> pick(low, high);
        for (int i = 0; i < 5000; ++i) {
            std::string half = std::to_string(pick(random)) + ".5e-6";
            double v = std::strtod(half.c_str(), nullptr);
            double below = v, above = v;
            check(v);
            for (int step = 0; step < 3; ++step) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 1e12);
                check(below);
                if (above < 1e12) check(above);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace trelquin
