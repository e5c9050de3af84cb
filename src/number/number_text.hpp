// One number text of the scene: where it ends, its value and the word a record keeps of it.
//
// The rule is the "%lf" conversion: an optional sign; directly after a sign the words INF
// and NAN; a mantissa of digits with at most one point; an optional exponent of 'e' or 'E',
// an optional sign and digits. Only the first 18 significant digits count, later ones only
// scale the value; a value beyond the double range saturates, one below it is zero; a text
// is at most 32767 characters long; a text that is no number gives 0.0. The character after
// the text is not part of it.
//
// read_number_text is the rule itself, a reader that takes the text in pieces (a text may
// cross any number of block ends). The lexer and the ladder (number_lexer.hpp) are a second
// face of the same rule for the texts that end within one block, which are most of every
// scene; a test runs each of their configurations beside the rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "number/coordinate_word.hpp"
#include "number/number_lexer.hpp"

namespace trelquin {

// The state of one number text being read. Starts empty; see read_number_text.
struct number_reader {
    enum class phase : std::uint8_t {
        start,
        after_sign,
        word,
        mantissa,
        exponent_sign,
        exponent,
        done
    };
    enum class kind : std::uint8_t { failed, number, infinity, nan };

    phase at = phase::start;
    kind result = kind::failed;
    bool negative = false;
    bool point = false;
    bool any_digit = false;
    bool exponent_negative = false;
    std::uint8_t word_matched = 0;  // letters of INF or NAN matched so far
    char word_first = 0;            // 'I' or 'N'
    int significant = 0;            // significant digits kept in `digits`
    std::uint64_t digits = 0;       // the first 18 significant digits
    std::int64_t scale = 0;         // the power of ten the digits stand at, without exponent
    std::int64_t exponent = 0;      // the exponent's value, capped
    std::int64_t length = 0;        // characters of the text so far, blanks before it aside

    bool done() const { return at == phase::done; }
};

// Reads on in [p, end): returns the first byte that is not part of the text. When the text
// ended there (or reached its longest length) the reader is done(); otherwise every byte up
// to `end` belongs to the text and the text may go on in the next bytes of the input: call
// again with them, or finish_number_text at the end of the input.
const unsigned char* read_number_text(number_reader& r, const unsigned char* p,
                                      const unsigned char* end);

// The input ended: the text is what was read.
void finish_number_text(number_reader& r);

// The value of a finished text: 0.0 (positive) when it was no number.
double number_value(const number_reader& r);

// The word a record keeps for a finished text: a decimal word of R, the integer of the
// digits of its coordinate text, whenever R is below 2^44; otherwise the bits of its double.
// R is decided from the text's digits, and only where they lie too close to a halfway point
// of the sixth decimal, from the double (see number_text.cpp).
coordinate_word number_word(const number_reader& r);

// A number text that begins at p with a number character ('-', '.' or a digit) and ends
// before `end`, whatever its word: a decimal word or the bits of a double (a value of
// 2^44 / 10^6 or more, say). Returns the end of the text with its word in `word`, or null
// only for a text that reaches `end` or its longest length, which read_number_text then reads
// on. The lexer with steady lengths, and the rule for what it declines. Looks at up to
// number_lookahead bytes from p, and from every byte up to `end`, past `end` too: the
// caller's buffer must hold them.
inline const unsigned char* scan_number_word(const unsigned char* p, const unsigned char* end,
                                             coordinate_word& word) {
    unsigned long_texts = 0;
    return detail::read_number<lexer_for(text_lengths::steady)>(p, end, word, long_texts);
}

}  // namespace trelquin
