// The tester of every face of the number text rule: a text is read by the rule and by every
// configuration of the lexer and the ladder (each look-ahead, six decimals on and off, the
// machine's sixteen-byte primitives and their scalar twins), and each is held to the rule.
// What differs is named with its configuration. The number tests and the body tests use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "number/number_text.hpp"

namespace trelquin::faces {

template <lexer_config... Cs>
struct lexer_list {};

// Every configuration a reader may be built with.
using every_lexer = lexer_list<lexer_config{8, false, false}, lexer_config{8, true, false},
                               lexer_config{16, false, true}, lexer_config{16, true, true},
                               lexer_config{16, false, false}, lexer_config{16, true, false},
                               lexer_config{32, false, true}, lexer_config{32, true, true},
                               lexer_config{32, false, false}, lexer_config{32, true, false}>;

inline std::string name_of(lexer_config c) {
    std::ostringstream s;
    s << "look-ahead " << c.lookahead << (c.six_decimals ? ", six decimals" : "")
      << (c.lookahead == 8 ? ""
          : c.native       ? ", native primitives"
                           : ", scalar primitives");
    return s.str();
}

// Calls f.template operator()<C>() for every configuration C.
template <class F>
void for_each_lexer(F&& f) {
    [&]<lexer_config... Cs>(lexer_list<Cs...>) {
        (f.template operator()<Cs>(), ...);
    }
    (every_lexer{});
}

// What the rule makes of the text at p when the block ends at `end`: whether it ends there,
// where and with what word, and whether every face must take it (whenever it ends there and
// begins with a number character: '-', '.' or a digit).
struct rule_reading {
    bool done;
    const unsigned char* stop;
    coordinate_word word;
    bool must_take;
};

inline rule_reading read_by_the_rule(const unsigned char* p, const unsigned char* end) {
    number_reader r;
    const unsigned char* stop = read_number_text(r, p, end);
    if (!r.done()) return {false, stop, 0, false};
    const bool number_character = *p == '-' || *p == '.' || (*p >= '0' && *p <= '9');
    return {true, stop, number_word(r), number_character};
}

// How many long texts the lexer C counts for the text at p: with six decimals, one of at most
// five digits before a point and more than six after it (declined); looking at 16 without
// them, one of that shape whose digits run to the last of its first 16 bytes; else none.
inline unsigned expected_long_texts(lexer_config c, const unsigned char* p) {
    const auto* text = reinterpret_cast<const char*>(p);
    const std::size_t sign = text[0] == '-';
    const std::size_t whole = std::strspn(text + sign, "0123456789");
    if (whole > 5 || text[sign + whole] != '.') return 0;
    const std::size_t fraction = std::strspn(text + sign + whole + 1, "0123456789");
    if (c.six_decimals) return fraction > 6 ? 1 : 0;
    if (c.lookahead == 16) return fraction >= 15 - sign - whole ? 1 : 0;
    return 0;
}

// Reads the text at p, which begins with '-', '.' or a digit, in the block that ends at
// `end` (with the padding after it: number_lookahead bytes, readable, past `end`), by the rule
// and by every face. Returns what differs, each line naming its configuration; empty when
// every face gave the rule's end and word, took every text that ends in the block, and
// counted as it should.
inline std::string faces_against_rule(const unsigned char* p, const unsigned char* end) {
    const rule_reading rule = read_by_the_rule(p, end);
    std::ostringstream out;
    for_each_lexer([&]<lexer_config C>() {
        coordinate_word word = 0;
        unsigned long_texts = 0;
        const unsigned char* stop = detail::read_number<C>(p, end, word, long_texts);
        const std::string name = name_of(C);
        if (stop == nullptr) {
            if (rule.must_take) out << name << ": declined a text that ends in the block\n";
        } else if (!rule.done || stop != rule.stop) {
            out << name << ": ends after " << (stop - p) << " bytes, the rule "
                << (rule.done ? std::to_string(rule.stop - p) : std::string("reads on")) << "\n";
        } else if (word != rule.word) {
            out << name << ": word " << std::hex << word << ", the rule's " << rule.word << std::dec
                << "\n";
        }
        if (long_texts != expected_long_texts(C, p))
            out << name << ": counted " << long_texts << " long texts\n";
    });
    return out.str();
}

// The same for a text given whole: it is followed by `after` and then the padding, and the
// block ends `end_back` bytes before the end of text + after (0: right after it).
inline std::string faces_against_rule(const std::string& text, const std::string& after = ",",
                                      std::size_t end_back = 0) {
    std::vector<unsigned char> block(text.begin(), text.end());
    block.insert(block.end(), after.begin(), after.end());
    const std::size_t end = block.size() >= end_back ? block.size() - end_back : 0;
    block.resize(block.size() + number_lookahead);
    const std::string differs = faces_against_rule(block.data(), block.data() + end);
    if (differs.empty()) return differs;
    std::ostringstream out;
    out << '"' << text << "\" + \"" << after << "\":\n" << differs;
    return out.str();
}

}  // namespace trelquin::faces
