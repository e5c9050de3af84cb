// What each character does in a turn of the main loop, and the classes built on it: one
// table, so that the loops that pass over many characters at once agree with the turns.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "input/char_source.hpp"

namespace trelquin {

// The action of each character.
enum class turn : std::uint8_t {
    plain,        // dropped: white space, commas and every other character without an action
    open_angle,   // '<'
    close_angle,  // '>'
    number,       // '-', '.', '0' to '9'
    directive,    // '#'
    keyword,      // 't'
    slash,        // '/'
    open_brace,   // '{'
    close_brace,  // '}'
    word,         // any other letter, and '_': the rest of the word is skipped
};

inline constexpr std::array<turn, 256> turn_of = [] {
    std::array<turn, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = is_letter(c) || c == '_' ? turn::word : turn::plain;
    for (unsigned char c : std::string_view("-.0123456789"))
        t[c] = turn::number;
    t['<'] = turn::open_angle;
    t['>'] = turn::close_angle;
    t['#'] = turn::directive;
    t['t'] = turn::keyword;
    t['/'] = turn::slash;
    t['{'] = turn::open_brace;
    t['}'] = turn::close_brace;
    return t;
}();

namespace detail {
constexpr std::array<bool, 256> class_of(bool (*member)(int)) {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = member(c);
    return t;
}
}  // namespace detail

// Letters and '_': the characters of a word. 't' among them, so that a 't' inside a word
// is no keyword.
inline constexpr std::array<bool, 256> word_chars =
    detail::class_of([](int c) { return is_letter(c) || c == '_'; });

inline constexpr std::array<bool, 256> number_chars =
    detail::class_of([](int c) { return turn_of[c] == turn::number; });

// Characters whose turn changes nothing. The zero byte is one: a run of them is cut at the
// end of the block by the caller.
inline constexpr std::array<bool, 256> plain_chars =
    detail::class_of([](int c) { return turn_of[c] == turn::plain; });

// The separators of a triangle body in its common form: blanks, tabs, line feeds and commas.
// The zero byte is not one, so a run stops at the end of the block.
inline constexpr std::array<bool, 256> body_separators =
    detail::class_of([](int c) { return c == ' ' || c == ',' || c == '\t' || c == '\n'; });

// Every separator is a plain character: passing over a run of them is what their turns do.
static_assert([] {
    for (int c = 0; c < 256; ++c)
        if (body_separators[c] && !plain_chars[c]) return false;
    return !body_separators[0];
}());

// The white space of texture bodies, folded into one blank.
inline constexpr std::array<bool, 256> white_chars =
    detail::class_of([](int c) { return is_whitespace(c); });

}  // namespace trelquin
