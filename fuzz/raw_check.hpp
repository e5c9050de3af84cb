// What holds for the output of every input, whatever its bytes: the shape of the raw lines,
// the texture lines, and how many triangle lines the input can give at most. Shared by the
// fuzz harness and the tests of extreme inputs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelquin::check {

// The input as the scanner sees it: cut at the first Ctrl-Z, every carriage return dropped.
inline std::string scanned_text(std::string_view input) {
    std::string_view kept = input.substr(0, input.find('\x1a'));
    std::string text;
    text.reserve(kept.size());
    for (char c : kept)
        if (c != '\r') text.push_back(c);
    return text;
}

// The scanned text with every whitespace run folded into one blank: every texture text is
// a piece of it.
inline std::string folded_text(std::string_view scanned) {
    std::string text;
    text.reserve(scanned.size());
    bool blank = false;
    for (char c : scanned) {
        bool ws = c == ' ' || (c >= '\t' && c <= '\r');
        if (ws) {
            if (!blank) text.push_back(' ');
            blank = true;
        } else {
            text.push_back(c);
            blank = false;
        }
    }
    return text;
}

inline bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// At most 18 significant digits come from the value: every digit after them is 0.
inline bool significant_digits_ok(std::string_view digits) {
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return true;
    std::size_t rest = first + 18;
    return rest >= digits.size() || digits.find_first_not_of('0', rest) == std::string_view::npos;
}

// One coordinate's text: fixed point with six decimals (fewer from 35 digits before the
// point on, no point at 40), the exponent form from 10 to the power 40 on, or a signed word.
inline bool is_number_text(std::string_view s) {
    if (s == "+INF" || s == "-INF" || s == "+NAN" || s == "-NAN") return true;
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    if (s.empty()) return false;

    if (std::size_t e = s.find('e'); e != std::string_view::npos) {
        std::string_view mantissa = s.substr(0, e);
        std::string_view exponent = s.substr(e + 1);
        if (mantissa.size() != 41 || mantissa[1] != '.') return false;
        std::string digits = std::string(mantissa.substr(0, 1)) + std::string(mantissa.substr(2));
        if (!all_digits(digits) || digits[0] == '0' || !significant_digits_ok(digits)) return false;
        if (exponent.size() < 3 || exponent.size() > 4 || exponent[0] != '+') return false;
        exponent.remove_prefix(1);
        if (!all_digits(exponent)) return false;
        int power = std::stoi(std::string(exponent));
        return power >= 40 && power <= 308;
    }

    std::size_t point = s.find('.');
    if (point == std::string_view::npos)
        return s.size() == 40 && all_digits(s) && s[0] != '0' && significant_digits_ok(s);
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = s.substr(point + 1);
    if (whole.empty() || !all_digits(whole) || !all_digits(fraction)) return false;
    if (whole.size() > 1 && whole[0] == '0') return false;
    if (whole.size() <= 34) {
        if (fraction.size() != 6) return false;
    } else if (whole.size() <= 39) {
        if (whole.size() + fraction.size() != 40) return false;
    } else {
        return false;
    }
    return significant_digits_ok(std::string(whole) + std::string(fraction));
}

// Nine number texts separated by single blanks.
inline bool is_triangle_line(std::string_view line) {
    for (int k = 0; k < 9; ++k) {
        std::size_t blank = line.find(' ');
        if ((k < 8) != (blank != std::string_view::npos)) return false;
        if (!is_number_text(line.substr(0, blank))) return false;
        if (k < 8) line.remove_prefix(blank + 1);
    }
    return true;
}

// What is wrong with a texture line, or nullptr: the text is one line of the body with every
// whitespace run folded into a blank, no zero byte, and braces that never close more than
// they opened.
inline const char* texture_line_fault(std::string_view line) {
    if (!line.empty() && line[0] == ' ') return "texture line begins with a blank";
    long nesting = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == 0) return "zero byte in a texture line";
        if (c >= '\t' && c <= '\r') return "whitespace other than a blank in a texture line";
        if (c == ' ' && i > 0 && line[i - 1] == ' ') return "two blanks in a row in a texture line";
        if (c == '{') ++nesting;
        if (c == '}' && --nesting < 0) return "texture line closes a brace it never opened";
    }
    return nullptr;
}

// Occurrences of the keyword triangle before the last closing brace: each triangle line
// needs a triangle body, opened in a group that a later brace closed.
inline std::size_t triangle_bound(std::string_view scanned) {
    std::size_t last_close = scanned.rfind('}');
    if (last_close == std::string_view::npos) return 0;
    std::string_view before = scanned.substr(0, last_close);
    std::size_t count = 0;
    for (std::size_t at = before.find("triangle"); at != std::string_view::npos;
         at = before.find("triangle", at + 8))
        ++count;
    return count;
}

// Checks the output of one conversion of `input`. Returns an empty string when everything
// holds, otherwise a description of the first fault.
inline std::string check_raw_output(std::string_view input, std::string_view output) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < output.size();) {
        std::size_t lf = output.find('\n', start);
        if (lf == std::string_view::npos) return "output does not end with a line end";
        if (lf == start || output[lf - 1] != '\r') return "line feed without carriage return";
        std::string_view line = output.substr(start, lf - 1 - start);
        if (line.find('\r') != std::string_view::npos) return "carriage return inside a line";
        lines.push_back(line);
        start = lf + 1;
    }

    std::vector<bool> is_triangle(lines.size());
    std::size_t triangles = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        is_triangle[i] = is_triangle_line(lines[i]);
        if (is_triangle[i]) ++triangles;
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_triangle[i]) continue;
        if (const char* fault = texture_line_fault(lines[i]))
            return std::string(fault) + " (line " + std::to_string(i + 1) + ")";
        if (i + 1 == lines.size() || !is_triangle[i + 1])
            return "texture line not followed by a triangle line (line " + std::to_string(i + 1) +
                   ")";
        // The triangle right after a texture line carries that text, so a texture line
        // right after that triangle must bring a different one.
        if (i + 2 < lines.size() && !is_triangle[i + 2] && lines[i + 2] == lines[i])
            return "texture line repeats the text of the triangle just before (line " +
                   std::to_string(i + 3) + ")";
    }

    std::string scanned = scanned_text(input);
    std::size_t bound = triangle_bound(scanned);
    if (triangles > bound) {
        // A texture text can look like a triangle line; count as texture lines those that
        // can be: a piece of the folded input, not right after a texture line, and followed
        // by a triangle line.
        std::string folded = folded_text(scanned);
        std::size_t hidden = 0;
        bool after_texture = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            bool could_be_texture = is_triangle[i] && !after_texture && i + 1 < lines.size() &&
                                    is_triangle[i + 1] &&
                                    folded.find(lines[i]) != std::string::npos;
            if (could_be_texture) ++hidden;
            after_texture = !is_triangle[i] || could_be_texture;
        }
        if (triangles - hidden > bound)
            return std::to_string(triangles) + " triangle lines, but only " +
                   std::to_string(bound) + " triangle keywords before the last closing brace";
    }
    return {};
}

}  // namespace trelquin::check
