/*
 * Looks for the first pigment in a texture text and tries to read a colour at the start of its
 * body. plain_colour steps through the words and then hands the same tokens object to rgb_value or
 * component_value, which read on from where it stands. An empty word means the end of the text,
 * and whatever does not fit a known form ends in nullopt, with no later pigment tried.
 */
#include "mesh/texture_colour.hpp"

#include <cstddef>

#include "mesh/number_word.hpp"

namespace trelquin::mesh {

namespace {

// The words of a texture text: names, numbers and single punctuation bytes, blanks between.
class tokens {
  public:
    explicit tokens(std::string_view text) : text_(text) {}

    // Punctuation ends a word and is a word itself, so "rgb<1,0>" gives rgb, <, 1, a comma, 0 and
    // >. The words are views into the text.
    std::string_view next() {
        while (at_ < text_.size() && is_blank(text_[at_]))
            ++at_;
        const std::size_t start = at_;
        if (at_ == text_.size()) return {};
        if (is_punctuation(text_[at_])) return text_.substr(at_++, 1);
        while (at_ < text_.size() && !is_blank(text_[at_]) && !is_punctuation(text_[at_]))
            ++at_;
        return text_.substr(start, at_ - start);
    }

  private:
    static bool is_blank(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }
    static bool is_punctuation(char c) {
        return c == '{' || c == '}' || c == '<' || c == '>' || c == ',';
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool number(std::string_view word, double& value) {
    // The test for empty guards word[0], since the text may end where a number is due.
    return !word.empty() && starts_number(static_cast<unsigned char>(word[0])) &&
           read_number_word(word, value);
}

// After rgb, rgbf, rgbt or rgbft: a vector of three to five numbers, or one number.
std::optional<colour> rgb_value(tokens& t) {
    std::string_view w = t.next();
    double v;
    if (number(w, v)) return colour{v, v, v};
    if (w != "<") return std::nullopt;
    colour c{};
    for (int i = 0;; ++i) {
        double component;
        if (!number(t.next(), component)) return std::nullopt;
        if (i < 3) c[static_cast<std::size_t>(i)] = component;
        w = t.next();
        // Here i is the index of the component just read, so 2 to 4 means three to five of them.
        // <1, 0, 0, 0.5> closes at i = 3 and gives 1, 0, 0.
        if (w == ">") return i >= 2 && i <= 4 ? std::optional<colour>(c) : std::nullopt;
        if (w != "," || i == 4) return std::nullopt;
    }
}

// After color: red, green, blue, filter and transmit, each with its number.
std::optional<colour> component_value(std::string_view w, tokens& t) {
    colour c{};
    bool any = false;
    for (;;) {
        // Slot 3 stands for no colour component: the numbers of filter and transmit are read and
        // dropped, and any other word ends the list. If a component is repeated, its last number
        // counts.
        std::size_t slot = 3;
        if (w == "red") slot = 0;
        if (w == "green") slot = 1;
        if (w == "blue") slot = 2;
        if (slot == 3 && w != "filter" && w != "transmit") break;
        double v;
        if (!number(t.next(), v)) return std::nullopt;
        if (slot < 3) {
            c[slot] = v;
            any = true;
        }
        w = t.next();
    }
    // Filter or transmit alone does not make a colour, so it gives none rather than black.
    return any ? std::optional<colour>(c) : std::nullopt;
}

}  // namespace

std::optional<colour> plain_colour(std::string_view texture_text) {
    tokens t(texture_text);
    for (std::string_view w = t.next(); !w.empty(); w = t.next()) {
        if (w != "pigment") continue;
        if (t.next() != "{") return std::nullopt;
        w = t.next();
        const bool named = w == "color" || w == "colour";
        if (named) w = t.next();
        if (w == "rgb" || w == "rgbf" || w == "rgbt" || w == "rgbft") return rgb_value(t);
        // The list of components needs the word color before it: "pigment { red 1 }" gives none.
        if (named) return component_value(w, t);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace trelquin::mesh
