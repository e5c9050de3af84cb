#include "mesh/number_word.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace trelquin::mesh {

namespace {

// For a decimal text whose value lies outside the double range: whether it lies above it
// (and so is an infinity) rather than below it (a zero). The text has already been read whole.
bool above_range(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // The power of ten of the first digit that is not zero, before the exponent.
    std::int64_t power = 0;
    bool seen_digit = false, point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        if (!seen_digit && text[i] != '0') {
            seen_digit = true;
            power = 0;
        }
        if (seen_digit && !point) ++power;
        if (!seen_digit && point) --power;
    }
    std::int64_t exponent = 0;
    bool negative = false;
    if (i < text.size()) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        for (; i < text.size(); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    return power + (negative ? -exponent : exponent) > 0;
}

}  // namespace

bool read_number_word(std::string_view word, double& value) {
    const char* p = word.data();
    const char* const end = p + word.size();
    if (p != end && *p == '+') {
        ++p;
        if (p != end && (*p == '-' || *p == '+')) return false;
    }
    if (p == end) return false;
    double v = 0;
    const auto [stop, error] = std::from_chars(p, end, v, std::chars_format::general);
    if (stop != end || p == end) return false;
    if (error == std::errc::result_out_of_range) {
        const bool negative = *p == '-';
        v = above_range(word) ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) v = -v;
    } else if (error != std::errc()) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace trelquin::mesh
