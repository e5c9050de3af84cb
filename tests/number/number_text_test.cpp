#include "number/number_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "number/format_coordinate.hpp"
#include "number_faces.hpp"

namespace trelquin {
namespace {

constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest = std::numeric_limits<double>::denorm_min();
constexpr double infinity = std::numeric_limits<double>::infinity();

// What a read of the input would deliver after the text: nothing.
constexpr int end_of_input = -1;
constexpr std::size_t whole_block = std::size_t{1} << 16;

// The block sizes every text is read with: one byte at a time, block ends inside the
// number text, and the whole text in one block.
constexpr std::size_t block_sizes[] = {1, 2, 3, 7, whole_block};

struct reading {
    double value;
    int next;         // the byte after the text, or end_of_input
    std::size_t end;  // where the text ended
    coordinate_word word;
};

// Reads the number text at `from`, handed to the reader in blocks of `block` bytes as the
// input would hand them, each with the padding a block has after it.
reading read_text(const std::string& text, std::size_t block, std::size_t from = 0) {
    number_reader r;
    std::size_t at = from;
    for (;;) {
        const std::size_t n = std::min(block, text.size() - at);
        if (n == 0) {
            finish_number_text(r);
            break;
        }
        std::vector<unsigned char> piece(text.begin() + static_cast<std::ptrdiff_t>(at),
                                         text.begin() + static_cast<std::ptrdiff_t>(at + n));
        piece.resize(n + number_lookahead);
        const unsigned char* stop = read_number_text(r, piece.data(), piece.data() + n);
        at += static_cast<std::size_t>(stop - piece.data());
        if (r.done()) break;
        EXPECT_EQ(stop, piece.data() + n) << "a text that may go on was cut short: " << text;
    }
    const int next = at < text.size() ? static_cast<unsigned char>(text[at]) : end_of_input;
    return {number_value(r), next, at, number_word(r)};
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::string show(int c) {
    if (c == end_of_input) return "end of input";
    std::string s(3, '\'');
    s[1] = static_cast<char>(c);
    return s;
}

struct number_case {
    const char* text;
    double value;
    int next;
};

void PrintTo(const number_case& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ReadNumberTable : public testing::TestWithParam<number_case> {};

std::string text_of(double v) {
    char out[max_coordinate_text];
    return std::string(out, format_coordinate(v, out));
}

std::string text_of_word(coordinate_word w) {
    char out[max_coordinate_text];
    return std::string(out, format_coordinate_word(w, out));
}

TEST_P(ReadNumberTable, ValueAndNextCharacter) {
    const auto& c = GetParam();
    for (std::size_t block : block_sizes) {
        reading r = read_text(c.text, block);
        // The word a record keeps writes what the double writes.
        EXPECT_EQ(text_of_word(r.word), text_of(r.value)) << c.text;
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(r.value) && std::signbit(r.value) == std::signbit(c.value))
                << c.text << " gave " << r.value;
        else
            EXPECT_TRUE(same_bits(r.value, c.value))
                << c.text << " gave " << r.value << " instead of " << c.value << ", block "
                << block;
        EXPECT_EQ(r.next, c.next) << c.text << ": next is " << show(r.next) << ", block " << block;
    }
}

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    ConsumedAndGivenBack, ReadNumberTable,
    testing::Values(
        number_case{"-5,", -5.0, ','}, number_case{"2.5e2 ", 250.0, ' '},
        number_case{"5. ", 5.0, ' '}, number_case{".5 ", 0.5, ' '},
        number_case{"0.0012 ", 0.0012, ' '}, number_case{"5E3>", 5000.0, '>'},
        number_case{"5.e3>", 5000.0, '>'}, number_case{"+7,", 7.0, ','},
        // An exponent without digits is 0; its letter and sign stay consumed.
        number_case{"2e}", 2.0, '}'}, number_case{"2e+}", 2.0, '}'}, number_case{"2E-,", 2.0, ','},
        number_case{"2e", 2.0, end_of_input},
        // A second point ends the text.
        number_case{"1.2.3", 1.2, '.'}, number_case{"1e5.5", 1e5, '.'},
        // No digit in the mantissa: 0.0, and what ended the text comes next.
        number_case{"-x", 0.0, 'x'}, number_case{". ", 0.0, ' '}, number_case{"-. ", 0.0, ' '},
        number_case{"--5", 0.0, '-'}, number_case{".e3", 0.0, 'e'},
        number_case{"-", 0.0, end_of_input},
        // The signed words, capital letters only, and only after a sign.
        number_case{"-INF", -infinity, end_of_input}, number_case{"-INFx", -infinity, 'x'},
        number_case{"+INF,", infinity, ','}, number_case{"-NAN,", -not_a_number, ','},
        number_case{"+NAN", not_a_number, end_of_input}, number_case{"-inf", 0.0, 'i'},
        number_case{"-nan", 0.0, 'n'}, number_case{"-IN", 0.0, end_of_input},
        number_case{"-INx", 0.0, 'x'}, number_case{"-IF", 0.0, 'F'}, number_case{"-NAF", 0.0, 'F'},
        number_case{"-NI", 0.0, 'I'}, number_case{"- INF", 0.0, ' '},
        // No hexadecimal form.
        number_case{"0x1A", 0.0, 'x'},
        // Zeros only give zero, negative after a minus sign.
        number_case{"-0 ", -0.0, ' '}, number_case{"-0.000e5,", -0.0, ','},
        number_case{"000.000,", 0.0, ','},
        // A number at the very end of the input.
        number_case{"42", 42.0, end_of_input}, number_case{"-.25", -0.25, end_of_input},
        // Leading white space is passed over; blanks alone are no number.
        number_case{" \t\n\v\f 42,", 42.0, ','}, number_case{"  \n ", 0.0, end_of_input}));

INSTANTIATE_TEST_SUITE_P(
    Range, ReadNumberTable,
    testing::Values(
        number_case{"1e400,", largest, ','}, number_case{"-1e400,", -largest, ','},
        number_case{"1e-400,", 0.0, ','}, number_case{"-1e-400,", -0.0, ','},
        // Above the largest double, even where nearest rounding would keep the largest.
        number_case{"1.7976931348623157e308,", largest, ','},
        number_case{"1.7976931348623158e308,", largest, ','},
        number_case{"1.7976931348623159e308,", largest, ','}, number_case{"-1e309,", -largest, ','},
        number_case{"0.0018e311,", largest, ','},
        // The smallest positive double is 2^-1074 = 4.94065645841246544176...e-324: below it
        // the value is zero, even where nearest rounding would give the smallest double.
        number_case{"4.94065645841246545e-324,", smallest, ','},
        number_case{"4.94065645841246544e-324,", 0.0, ','},
        number_case{"4.9406564584124654e-324,", 0.0, ','},
        number_case{"-4.94065645841246544e-324,", -0.0, ','}, number_case{"3e-324,", 0.0, ','},
        number_case{"-3e-324,", -0.0, ','}, number_case{"7e-324,", smallest, ','},
        number_case{"-7.4e-324,", -smallest, ','}, number_case{"1e-323,", 2 * smallest, ','},
        number_case{"2.2250738585072011e-308,", 0x0.fffffffffffffp-1022, ','},
        number_case{"2.2250738585072014e-308,", 0x1p-1022, ','},
        // Exponents of any length.
        number_case{"1e99999999999999999999999999,", largest, ','},
        number_case{"-1e-99999999999999999999999999,", -0.0, ','},
        number_case{"0e99999999999999999999999999,", 0.0, ','},
        number_case{"1e+0000000000000000000000000000000000000000000000000000000000000000000003,",
                    1000.0, ','}));

INSTANTIATE_TEST_SUITE_P(
    SignificantDigits, ReadNumberTable,
    testing::Values(
        // Twenty digits without a point: the first 18 digits times 100.
        number_case{"12345678901234567890,", 123456789012345678e2, ','},
        number_case{"98765432109876543219,", 987654321098765432e2, ','},
        // Later digits are dropped, not rounded: the midpoint between 1 and the next double
        // is 1.00000000000000011102..., so 18 digits below it give 1 whatever follows.
        number_case{"1.000000000000000111,", 1.0, ','},
        number_case{"1.00000000000000011999999,", 1.0, ','},
        number_case{"1.00000000000000012,", 1.0000000000000002, ','},
        // Leading zeros, before and after the point, are not significant.
        number_case{"0000000000000000000000001.00000000000000012,", 1.0000000000000002, ','},
        number_case{"0.0000000000000000000000100000000000000012,", 1.00000000000000012e-23, ','},
        number_case{"1234567890.12345678999,", 1234567890.12345678, ','},
        // Exact halves between doubles go to the even one.
        number_case{"9007199254740993,", 9007199254740992.0, ','},
        number_case{"9007199254740995,", 9007199254740996.0, ','},
        number_case{"9007199254740992.5,", 9007199254740992.0, ','}));

// `before`, then `count` copies of `c`, then `after`.
std::string text_with_run(const char* before, std::size_t count, char c, const char* after) {
    std::string s(before);
    s.append(count, c);
    s.append(after);
    return s;
}

TEST(ReadNumber, TextLengthStopsAt32767Characters) {
    struct length_case {
        std::string text;
        double first;
        double second;  // the number read next from the rest, NaN when the rest is ','
        const char* what;
    };
    const std::vector<length_case> cases = {
        // 32767 digits form the number; the 25 after them are read as the next number.
        {text_with_run("1", 32766, '0', "25,"), largest, 25.0, "digits"},
        // The sign counts as a character.
        {text_with_run("-", 32766, '0', "7,"), -0.0, 7.0, "sign"},
        // Leading whitespace does not count.
        {text_with_run(" \t\n", 32766, '0', "18,"), 1.0, 8.0, "leading whitespace"},
        // The limit falls inside the exponent: 1e5, and the 7 is read on.
        {text_with_run("", 32764, '0', "1e57,"), 1e5, 7.0, "exponent"},
        // The limit falls after the exponent letter: an exponent without digits.
        {text_with_run("", 32765, '0', "1e3,"), 1.0, 3.0, "exponent letter"},
        // One character short of the limit: the comma ends the text as usual.
        {text_with_run("", 32765, '0', "1,"), 1.0, not_a_number, "below the limit"},
        // Exactly at the limit, followed by the comma.
        {text_with_run("", 32766, '0', "1,"), 1.0, not_a_number, "at the limit"},
        // Dropped digits still count for the magnitude, whatever their number.
        {text_with_run("1", 400, '0', "e-400,"), 1.0, not_a_number, "400 dropped digits"},
        {text_with_run("0.", 400, '0', "1e401,"), 1.0, not_a_number, "400 leading zeros"},
    };
    for (const auto& c : cases) {
        for (std::size_t block : {std::size_t{1}, std::size_t{512}, whole_block}) {
            const reading first = read_text(c.text, block);
            EXPECT_TRUE(same_bits(first.value, c.first))
                << c.what << ": " << first.value << ", block " << block;
            if (std::isnan(c.second)) {
                EXPECT_EQ(first.next, ',') << c.what;
                continue;
            }
            ASSERT_TRUE(first.next >= '0' && first.next <= '9')
                << c.what << ": next is " << show(first.next);
            const reading second = read_text(c.text, block, first.end);
            EXPECT_EQ(second.value, c.second) << c.what;
            EXPECT_EQ(second.next, ',') << c.what;
        }
    }
}

TEST(ReadNumber, SecondMinusSignStartsTheNextNumber) {
    std::string text = "--5,";
    for (std::size_t block : block_sizes) {
        const reading first = read_text(text, block);
        EXPECT_TRUE(same_bits(first.value, 0.0));
        const reading second = read_text(text, block, first.end);
        EXPECT_EQ(second.value, -5.0);
        EXPECT_EQ(second.next, ',');
    }
}

// The correctly rounded value of the delimited text, with the range rules applied.
double reference_value(const std::string& text) {
    double v = std::strtod(text.c_str(), nullptr);
    if (std::isinf(v)) return std::copysign(largest, v);
    return v;
}

// Mantissas of 1 to 18 random digits, a point anywhere or none, random exponents over
// the whole range and around both of its ends, read between separators; compared with
// the C library's correctly rounded conversion of the same text.
TEST(ReadNumber, MatchesCorrectRoundingOnRandomTexts) {
    std::mt19937_64 random(77);
    int mismatches = 0;
    for (int i = 0; i < 300000; ++i) {
        int digits = 1 + static_cast<int>(random() % 18);
        std::string mantissa;
        for (int k = 0; k < digits; ++k)
            mantissa += static_cast<char>('0' + random() % 10);
        mantissa[0] = static_cast<char>('1' + random() % 9);
        int magnitude;  // the decimal exponent of the leading digit
        switch (random() % 4) {
            case 0:
                magnitude = static_cast<int>(random() % 640) - 322;
                break;
            case 1:
                magnitude = static_cast<int>(random() % 30) - 15;
                break;
            case 2:
                magnitude = -324 + static_cast<int>(random() % 4) - 1;
                break;
            default:
                magnitude = 307 + static_cast<int>(random() % 3);
                break;
        }
        int point = static_cast<int>(random() % (digits + 1));
        int exponent = magnitude - point + 1;
        std::string text = mantissa.substr(0, point) + "." + mantissa.substr(point) + "e" +
                           std::to_string(exponent);
        if (random() & 1) text = "-" + text;
        double expected = reference_value(text);
        // Below 2^-1074 the value is zero; only texts that round to
        // 2^-1074 can be that.
        if (std::fabs(expected) == smallest) {
            std::string digits18 = mantissa + std::string(18 - digits, '0');
            if (magnitude == -324 && digits18 <= "494065645841246544")
                expected = std::copysign(0.0, expected);
        }
        reading r = read_text(text + ";", random() % 4 == 0 ? 1 + random() % 9 : whole_block);
        if ((!same_bits(r.value, expected) || r.next != ';') && ++mismatches <= 10)
            ADD_FAILURE() << text << " gave " << r.value << " instead of " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

// Texts of 18 digits next to the midpoints between neighbouring doubles: the hardest
// cases for a conversion.
TEST(ReadNumber, MatchesCorrectRoundingNearMidpoints) {
    if (std::numeric_limits<long double>::digits < 64)
        GTEST_SKIP() << "long double cannot hold the midpoint of two "
                        "doubles here";
    std::mt19937_64 random(5);
    int mismatches = 0;
    for (int i = 0; i < 100000; ++i) {
        double x;
        do {
            x = std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFF);
        } while (x < 0x1p-1021 || x == largest);
        long double middle =
            (static_cast<long double>(x) + static_cast<long double>(std::nextafter(x, infinity))) /
            2;
        char text[64];
        std::snprintf(text, sizeof text, "%.17Le", middle);
        std::string s = text;
        for (int step = -1; step <= 1; ++step) {
            // Step the 18th digit by one: just below, at and just above
            // the midpoint.
            std::string t = s;
            std::size_t last = t.find('e') - 1;
            if (step == -1 && t[last] != '0') --t[last];
            if (step == 1 && t[last] != '9') ++t[last];
            double expected = reference_value(t);
            reading r = read_text(t + " ", whole_block);
            if (!same_bits(r.value, expected) && ++mismatches <= 10)
                ADD_FAILURE() << t << " gave " << r.value << " instead of " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every face of the rule (each configuration of the lexer and the ladder) must give, wherever
// it takes a text, the end and the word the rule gives, and take every number text that ends
// in the block: texts of every shape, next to every kind of character, with the end of the
// block at and around the end of the text.
TEST(NumberFaces, AgreeWithTheRuleOnRandomTexts) {
    std::mt19937_64 random(12);
    const char followers[] = {',', ' ', '>', '.', 'e', 'E', '-', '+', '0', 'x', '}', '\0'};
    const char* pieces[] = {"",
                            "-",
                            ".",
                            "0",
                            "00",
                            "5",
                            "12",
                            "12345",
                            "123456",
                            "1234567",
                            "12345678",
                            "999999999",
                            "99999",
                            "1234564999",
                            "12345650",
                            "123456501",
                            "9999995",
                            "12345678901234567",
                            "1234567890123456789012345678901234567890",
                            "000000000000000000012345678901234567890123"};
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 3 == 0 ? "-" : "";
        text += pieces[random() % std::size(pieces)];
        if (random() % 4 != 0) text += ".";
        if (random() % 5 != 0) {
            const char* f = pieces[random() % std::size(pieces)];
            text += f[0] == '-' || f[0] == '.' ? "" : f;
        }
        if (random() % 20 == 0) {
            text += 'e';
            text += std::to_string(random() % 30);
        } else if (random() % 10 == 0) {
            // Negative exponents, most of them small enough to make the text tiny, some of
            // more digits than a tiny text has, some with a sign and nothing after it.
            const char* exponents[] = {"e-7",    "e-8", "E-12", "e-6",  "e-13",   "e-017",
                                       "e-1000", "e-",  "e+8",  "e-07", "e-0009", "e--8"};
            text += exponents[random() % std::size(exponents)];
        }
        if (text.empty()) continue;
        std::string after(1, followers[random() % std::size(followers)]);
        // What follows may hold digits within the bytes a fast read looks at.
        if (random() % 2 == 0) after += pieces[random() % std::size(pieces)];
        // The block ends at the text's last character, or one before or after it.
        const std::size_t back = after.size() - std::min<std::size_t>(after.size(), random() % 3);
        ASSERT_EQ(faces::faces_against_rule(text, after, back), "");
    }
}

// The face that takes any word must take every text that ends before the end of the block,
// with the rule's end and word, decimal or double, and leave only the others to the rule:
// texts of every shape, big values, long mantissas and exponents of every size among them.
TEST(NumberWord, TakesEveryTextThatEndsInTheBlock) {
    std::mt19937_64 random(23);
    const char followers[] = {',', ' ', '>', '.', 'e', 'E', '-', '+', '0', 'x', '}', '\0'};
    const char* pieces[] = {"",
                            "-",
                            ".",
                            "0",
                            "5",
                            "123456",
                            "1234567",
                            "12345678",
                            "17592186",
                            "17592185",
                            "99999999",
                            "9999995",
                            "123456789012",
                            "12345650",
                            "0000000000",
                            "INF",
                            "NAN",
                            "044415",
                            "044416",
                            "12345678901234567",
                            "00000000000000000001234567890123456789"};
    const char* exponents[] = {"e7", "e+07", "E+12", "e-7", "e-8",   "e400",   "e-400",
                               "e+", "e",    "e-",   "e19", "e+006", "e-0009", "E99999999999"};
    int doubles = 0;
    for (int i = 0; i < 300000; ++i) {
        std::string text = random() % 3 == 0 ? "-" : "";
        text += pieces[random() % std::size(pieces)];
        if (random() % 3 != 0) {
            text += ".";
            const char* f = pieces[random() % std::size(pieces)];
            text += f[0] == '-' || f[0] == '.' ? "" : f;
        }
        if (random() % 4 == 0) text += exponents[random() % std::size(exponents)];
        text += followers[random() % std::size(followers)];
        if (random() % 2 == 0) text += pieces[random() % std::size(pieces)];
        if (text[0] != '-' && text[0] != '.' && (text[0] < '0' || text[0] > '9')) continue;
        std::vector<unsigned char> block(text.begin(), text.end());
        block.resize(text.size() + number_lookahead);
        const std::size_t end = std::min<std::size_t>(
            text.size(), text.size() - 1 + static_cast<std::size_t>(random() % 3));
        if (end == 0) continue;
        number_reader r;
        const unsigned char* plain = read_number_text(r, block.data(), block.data() + end);
        coordinate_word word = 0;
        const unsigned char* stop = scan_number_word(block.data(), block.data() + end, word);
        if (!r.done()) {
            ASSERT_EQ(stop, nullptr) << text;
            continue;
        }
        ASSERT_EQ(stop, plain) << text;
        ASSERT_EQ(word, number_word(r)) << text;
        doubles += !is_decimal_word(word);
    }
    EXPECT_GT(doubles, 10000);  // the doubles are not left out
}

// ---- the six decimals of a number text ---------------------------------------------------

// The word the rule gives a text, and the fast face's word and end where it takes the text;
// the text is followed by a comma.
struct six_decimals {
    coordinate_word rule;
    double value;
    bool fast_taken;
    coordinate_word fast;
};

six_decimals read_six_decimals(const std::string& text) {
    std::vector<unsigned char> block(text.begin(), text.end());
    block.push_back(',');
    const std::size_t end = block.size();
    block.resize(end + number_lookahead);
    number_reader r;
    const unsigned char* stop = read_number_text(r, block.data(), block.data() + end);
    EXPECT_TRUE(r.done()) << text;
    EXPECT_EQ(stop, block.data() + text.size()) << text;
    six_decimals d{number_word(r), number_value(r), false, 0};
    if (const unsigned char* fast = scan_number_word(block.data(), block.data() + end, d.fast)) {
        d.fast_taken = true;
        EXPECT_EQ(fast, stop) << text;
    }
    return d;
}

// What a text must give: the coordinate text of its double, from the word of the rule and
// from the fast face's word alike, and the same word from both.
void expect_six_decimals(const std::string& text, const char* expected = nullptr) {
    const six_decimals d = read_six_decimals(text);
    const std::string by_double = text_of(d.value);
    EXPECT_EQ(text_of_word(d.rule), by_double) << text;
    if (expected != nullptr) {
        EXPECT_EQ(by_double, expected) << text;
    }
    if (d.fast_taken) {
        EXPECT_EQ(d.fast, d.rule) << text;
    }
    EXPECT_EQ(faces::faces_against_rule(text), "");
}

struct decimals_case {
    const char* text;
    const char* expected;  // null where only the double can tell
};

void PrintTo(const decimals_case& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class SixDecimalsTable : public testing::TestWithParam<decimals_case> {};

TEST_P(SixDecimalsTable, WritesWhatTheDoubleWrites) {
    const decimals_case& c = GetParam();
    expect_six_decimals(c.text, c.expected);
    // The same with a sign.
    const std::string expected = c.expected != nullptr ? std::string("-") + c.expected : "";
    expect_six_decimals(std::string("-") + c.text,
                        c.expected != nullptr ? expected.c_str() : nullptr);
}

// The two digits after the sixth decimal decide, but for 49 and 50: around both ends of that
// window, and at and around one half inside it, at small and large magnitudes.
INSTANTIATE_TEST_SUITE_P(
    BandEdges, SixDecimalsTable,
    testing::Values(
        decimals_case{"0.12345648", "0.123456"}, decimals_case{"0.1234564899999", "0.123456"},
        decimals_case{"0.12345649", "0.123456"}, decimals_case{"0.123456499999999", "0.123456"},
        decimals_case{"0.1234565", nullptr}, decimals_case{"0.12345650000001", "0.123457"},
        decimals_case{"0.1234565099", "0.123457"}, decimals_case{"0.12345651", "0.123457"},
        decimals_case{"1234.56789048", "1234.567890"},
        decimals_case{"1234.56789049999", "1234.567890"}, decimals_case{"1234.5678905", nullptr},
        decimals_case{"1234.56789050001", "1234.567891"},
        decimals_case{"1234.56789051", "1234.567891"},
        decimals_case{"7654321.12345648", "7654321.123456"},
        decimals_case{"7654321.1234564999", nullptr}, decimals_case{"7654321.1234565", nullptr},
        decimals_case{"7654321.1234565001", nullptr},
        decimals_case{"7654321.12345651", "7654321.123457"},
        decimals_case{"99999.99999948", "99999.999999"}, decimals_case{"99999.9999995", nullptr},
        decimals_case{"99999.99999951", "100000.000000"}, decimals_case{"9.9999999", "10.000000"},
        decimals_case{"0.00000049", "0.000000"}, decimals_case{"0.0000005", nullptr},
        decimals_case{"0.00000051", "0.000001"}, decimals_case{"0.0000001", "0.000000"},
        decimals_case{".00000099", "0.000001"}));

// Inside the window of 49 and 50 the digits still decide farther than Y 2^-51 from one half:
// about 0.0078 of a unit of the sixth decimal at the largest words, and nothing but the tie
// itself for texts of at most 15 significant digits.
INSTANTIATE_TEST_SUITE_P(HalfwayBand, SixDecimalsTable,
                         testing::Values(decimals_case{"17592186.0444144921", "17592186.044414"},
                                         decimals_case{"17592186.0444144999", nullptr},
                                         decimals_case{"17592186.0444145001", nullptr},
                                         decimals_case{"17592186.0444145079", "17592186.044415"},
                                         decimals_case{"0.1234564999999999", "0.123456"},
                                         decimals_case{"0.1234565000000001", "0.123457"},
                                         decimals_case{"1234.567890499999", "1234.567890"},
                                         decimals_case{"1234.567890500001", "1234.567891"}));

// Ties in the text: a double just below the tie whose product rounds to the tie itself, ties
// that a double holds exactly (they go to the even digit), ties decided by the double alone.
INSTANTIATE_TEST_SUITE_P(
    Ties, SixDecimalsTable,
    testing::Values(decimals_case{"4.5953735", "4.595374"}, decimals_case{"4.59537350", "4.595374"},
                    decimals_case{"45953735e-7", "4.595374"},
                    decimals_case{"0.45953735E1", "4.595374"},
                    decimals_case{"0.0078125", "0.007812"}, decimals_case{"0.0234375", "0.023438"},
                    decimals_case{"2.5e-7", nullptr}, decimals_case{"1.0000005", nullptr},
                    decimals_case{"17.0000015", nullptr}, decimals_case{"8388607.9999995", nullptr},
                    decimals_case{"9999999.9999995", nullptr}));

// Only the first 18 significant digits count: a tie followed by digits that are dropped is a
// tie, and a text cut there reads as its first 18 digits.
INSTANTIATE_TEST_SUITE_P(EighteenDigits, SixDecimalsTable,
                         testing::Values(decimals_case{"4.5953735000000000001", "4.595374"},
                                         decimals_case{"4.59537350000000000099999", "4.595374"},
                                         decimals_case{"0.12345650000000000001", nullptr},
                                         decimals_case{"123456.12345649999999999999", nullptr},
                                         decimals_case{"000000000000000000000012.3456785", nullptr},
                                         decimals_case{
                                             "0.00000000000000000000000000000012345678901234567899",
                                             "0.000000"},
                                         decimals_case{"1234567890123456789012345", nullptr}));

// The largest words: R up to 2^44 - 1 is kept as a decimal word, from 2^44 on as a double.
INSTANTIATE_TEST_SUITE_P(LargestWords, SixDecimalsTable,
                         testing::Values(decimals_case{"17592186.044415", "17592186.044415"},
                                         decimals_case{"17592186.0444149999", "17592186.044415"},
                                         decimals_case{"17592186.0444145", nullptr},
                                         decimals_case{"17592186.0444155", nullptr},
                                         decimals_case{"17592186.044416", "17592186.044416"},
                                         decimals_case{"1.7592186044415e7", "17592186.044415"},
                                         decimals_case{"9999999.99999951", "10000000.000000"},
                                         decimals_case{"10000000", "10000000.000000"},
                                         decimals_case{"1e8", "100000000.000000"},
                                         decimals_case{"99999999999.999999", nullptr}));

TEST(SixDecimals, WordsUpTo2To44) {
    // R below 2^44 is a decimal word, the rest keeps its double.
    EXPECT_TRUE(is_decimal_word(read_six_decimals("17592186.044415").rule));
    EXPECT_TRUE(is_decimal_word(read_six_decimals("-17592186.0444149").rule));
    EXPECT_FALSE(is_decimal_word(read_six_decimals("17592186.044416").rule));
    EXPECT_FALSE(is_decimal_word(read_six_decimals("-1e300").rule));
    // Every style of a small number, and a text that is no number, make decimal words.
    for (const char* text : {"4.5953735", "0.30000001192092896", "3.0616169978683826e-17",
                             "1.23457e-05", "-0", "-", "."})
        EXPECT_TRUE(is_decimal_word(read_six_decimals(text).rule)) << text;
}

std::uint64_t power_of_ten(std::uint64_t n) {
    std::uint64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Doubles drawn over the range of decimal words and beyond, written as exporters write them,
// and digit strings that end right at, just below and just above a halfway point of the
// sixth decimal: the rule's word and the fast face's write what the double writes.
TEST(SixDecimals, RandomTextsOfEveryStyle) {
    std::mt19937_64 random(13);
    const char* formats[] = {"%.6f", "%g", "%.9g", "%.17g"};
    int fast = 0;
    for (int i = 0; i < 200000; ++i) {
        double x;
        switch (random() % 4) {
            case 0:  // any double of magnitude 2^-30 to 2^30
                x = std::ldexp(1.0 + static_cast<double>(random() >> 11) * 0x1p-53,
                               static_cast<int>(random() % 61) - 30);
                break;
            case 1:  // up to 10^4 with few significant digits
                x = static_cast<double>(random() % 100000000) / 10000.0;
                break;
            case 2:  // near the largest words
                x = 17592186.044415 + static_cast<double>(random() % 2001) * 1e-9 - 1e-6;
                break;
            default:  // tiny or huge
                x = std::ldexp(1.0 + static_cast<double>(random() >> 11) * 0x1p-53,
                               static_cast<int>(random() % 2000) - 1000);
                break;
        }
        if (random() % 3 == 0) x = -x;
        char text[64];
        std::string texts[5];
        for (int k = 0; k < 4; ++k) {
            std::snprintf(text, sizeof text, formats[k], x);
            texts[k] = text;
        }
        const auto shortest = std::to_chars(text, text + sizeof text, x);
        texts[4] = std::string(text, shortest.ptr);
        for (const std::string& t : texts) {
            const six_decimals d = read_six_decimals(t);
            ASSERT_EQ(text_of_word(d.rule), text_of(d.value)) << t;
            if (d.fast_taken) {
                ASSERT_EQ(d.fast, d.rule) << t;
                ++fast;
            }
            if (i % 8 == 0) {
                ASSERT_EQ(faces::faces_against_rule(t), "");
            }
        }
        // A digit string with a tail after the sixth decimal around one half: up to eight
        // digits before the point, then six.
        std::string digits = std::to_string(random() % power_of_ten(1 + random() % 8)) + "." +
                             std::to_string(1000000 + random() % 1000000).substr(1);
        const char* tails[] = {"5",
                               "50",
                               "49",
                               "51",
                               "4999",
                               "5001",
                               "499999",
                               "500001",
                               "4999999999",
                               "5000000001",
                               "499999999999999",
                               "500000000000001"};
        const std::string t = digits + tails[random() % std::size(tails)];
        const six_decimals d = read_six_decimals(t);
        ASSERT_EQ(text_of_word(d.rule), text_of(d.value)) << t;
        if (d.fast_taken) {
            ASSERT_EQ(d.fast, d.rule) << t;
        }
        ASSERT_EQ(faces::faces_against_rule(t), "");
    }
    EXPECT_GT(fast, 500000);  // the fast face took most of them
}

// The edges of the halfway test: with Y = A + rest / u (u = 10^k), the digits decide where
// |2 rest - u| > floor(digits / 2^50), and the double where it is not. Texts of 16 to 18
// significant digits walked across that bound on both sides of one half, and the exact ties
// of few digits (the bound 0): each word writes what the double writes, by every face.
TEST(SixDecimals, EdgesOfTheHalfwayBound) {
    int walked = 0;
    for (const std::uint64_t a :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{123456}, std::uint64_t{999999},
          std::uint64_t{4595373}, std::uint64_t{17592186044414}}) {
        for (int k = 1; k <= 12; ++k) {
            const std::uint64_t u = power_of_ten(static_cast<std::uint64_t>(k));
            if (a >= power_of_ten(18) / u) continue;  // more than 18 digits
            const std::uint64_t digits_at_half = a * u + u / 2;
            const auto bound = static_cast<std::int64_t>(digits_at_half >> 50);
            for (std::int64_t step = -bound - 2; step <= bound + 2; ++step) {
                // Only the steps at and around the bound, and the tie itself.
                const std::int64_t from = step < 0 ? -step : step;
                if (from != 0 && from + 2 < bound) continue;
                if (k == 1 && step != 0) continue;  // u / 2 = 5: only the tie lies inside
                const std::uint64_t digits = digits_at_half + static_cast<std::uint64_t>(step);
                // digits * 10^-(6 + k): the point 6 + k places from the right.
                char t[64];
                const int places = 6 + k;
                const std::uint64_t unit = power_of_ten(static_cast<std::uint64_t>(places));
                std::snprintf(t, sizeof t, "%llu.%0*llu",
                              static_cast<unsigned long long>(digits / unit), places,
                              static_cast<unsigned long long>(digits % unit));
                expect_six_decimals(t);
                expect_six_decimals(std::string(1, '-').append(t));
                ++walked;
            }
        }
    }
    EXPECT_GT(walked, 100);
}

}  // namespace
}  // namespace trelquin
