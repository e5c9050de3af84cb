// The common form of a triangle body read at once: three vectors of three numbers between
// blanks, tabs, line feeds and commas. One reader for the scan and the finders, instantiated
// once for each configuration of the number lexer.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "input/char_source.hpp"
#include "number/bytes.hpp"
#include "number/number_text.hpp"
#include "platform/simd.hpp"
#include "scan/char_classes.hpp"
#include "scan/record_slot.hpp"
#include "scan/triangle_table.hpp"

namespace trelquin {

namespace detail {

static_assert(block_padding >= number_lookahead, "a number text is looked at past the block");
static_assert(sizeof triangle_rec::slots >= 8 * triangle_rec::slot_bytes + 8,
              "the last slot is stored as 8 bytes");

inline const unsigned char* skip_separators(const unsigned char* p) {
    // Mostly ", " between two numbers, or nothing: one test for both, then one for the end.
    constexpr auto comma_blank = std::bit_cast<std::uint16_t>(std::array<char, 2>{',', ' '});
    std::uint16_t two;
    std::memcpy(&two, p, 2);
    if (two == comma_blank) p += 2;
    if (!body_separators[*p]) [[likely]]
        return p;
    if (!body_separators[p[1]]) return p + 1;
    // A longer run, such as a line end and the indentation of the next line: sixteen bytes
    // at a time (the zero byte at the end of the block stops it).
    for (;;) {
        const int run =
            std::countr_zero(~simd::bytes_among_16<simd::native_is_wide, ' ', ',', '\n', '\t'>(p));
        p += run;
        if (run < 16) return p;
    }
}

// A number read at p: where its text ends (null when the lexer declines it) and the 48 bits
// its slot keeps. A minus sign right after it starts the next number, as in the main loop. A
// word that is no decimal word (a value of 2^44 / 10^6 or more, say) goes to `doubles`, and
// its slot holds its place there.
struct read_slot {
    const unsigned char* stop;
    std::uint64_t slot;
};

template <lexer_config C>
inline read_slot read_coordinate(const unsigned char* p, const unsigned char* e,
                                 std::vector<coordinate_word>& doubles, unsigned& long_texts) {
    coordinate_word word;
    const unsigned char* stop = detail::read_number<C>(p, e, word, long_texts);
    if (stop == nullptr) [[unlikely]]
        return {nullptr, 0};
    return {stop, record_slot::of_word(word, doubles)};
}

// The outcome of a body read in its common form: where the main loop goes on, and the
// state its turns would have left there.
// Small enough to come back in registers; with the count of the lexer's long texts.
struct body_outcome {
    const unsigned char* resume;
    unsigned long_texts;
    std::uint8_t vertex;
    std::uint8_t component;
    bool in_angle;
};

// The turns of the body follow three steps, by the state: outside brackets a '<' opens a
// corner; inside, each number fills the next component; with three components a '>' closes
// the corner. Blanks, tabs, line feeds and commas in between are dropped. Any other
// character stops the run before it, and the main loop reads it. The numbers go to `slots`,
// 6 bytes each (the 48 bits of a record's slot), the words that are no decimal words to
// `doubles` (see read_coordinate). Each is stored as 8 bytes, its two highest zero, in
// one store rather than two: they reach into the next slot, stored after it, and after the
// last one into the two bytes that follow `slots` for that (a fresh record's slots are
// zero, so a body left off after any number leaves the next slot as it was).
//
// What limits the speed here is the chain from one number to the next: where a number
// starts depends on where the one before ended. The separators are passed over with
// branches, which the processor predicts (the same few patterns recur), rather than with
// arithmetic on the bytes (see bench/README.md, ledger: separators by branches).
//
// The scan and the finders share each of its instantiations: they differ only in their
// tables of doubles. Out of line, so that the loops around it hold in their registers only
// what they need.
template <lexer_config C>
[[gnu::noinline]] body_outcome read_body(const unsigned char* p, const unsigned char* e,
                                         unsigned char* slots,
                                         std::vector<coordinate_word>& doubles) {
    const unsigned char* resume = p;  // after the last character taken
    unsigned long_texts = 0;
#pragma GCC unroll 3
    for (int vertex = 0; vertex < 3; ++vertex) {
        const unsigned char* q = skip_separators(resume);
        if (*q != '<') return {resume, long_texts, std::uint8_t(vertex), 0, false};
        resume = q + 1;
#pragma GCC unroll 3
        for (int component = 0; component < 3; ++component) {
            q = skip_separators(resume);
            const read_slot number = read_coordinate<C>(q, e, doubles, long_texts);
            if (number.stop == nullptr)
                return {resume, long_texts, std::uint8_t(vertex), std::uint8_t(component), true};
            store_little_64(slots + triangle_rec::slot_bytes * (3 * vertex + component),
                            number.slot);
            resume = number.stop;
        }
        q = skip_separators(resume);
        if (*q != '>') return {resume, long_texts, std::uint8_t(vertex), 3, true};
        resume = q + 1;
    }
    return {resume, long_texts, 3, 0, false};
}

// read_body with the lengths the watch has seen lately, counted there.
inline body_outcome read_body(const unsigned char* p, const unsigned char* e, unsigned char* slots,
                              std::vector<coordinate_word>& doubles, text_length_watch& watch) {
    const body_outcome b = with_lexer_for(
        watch.lengths(), [&]<lexer_config C>() { return read_body<C>(p, e, slots, doubles); });
    watch.body_read(b.long_texts);
    return b;
}

}  // namespace detail

}  // namespace trelquin
