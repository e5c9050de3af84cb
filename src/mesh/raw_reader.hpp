// Reads raw triangle text line by line. A line ends at a line feed, or at the end of the input;
// one carriage return before the line feed belongs to the line end. Each line is one of:
//  - a triangle line: its first byte after blanks is a digit, '-', '+' or '.'; it must hold
//    nine number words (number_word.hpp) separated by blanks, or the input is refused;
//  - a texture line: any other line that holds a byte other than a blank, or an empty line
//    (the text of an empty texture); its text is the whole line, its line end aside;
//  - a blank line: blanks only (space, tab, carriage return, vertical tab, form feed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trelquin::mesh {

// Where the bytes come from: read() returns up to `capacity` bytes, 0 at the end of the input,
// and throws a failure when the input cannot be read.
class byte_source {
  public:
    virtual ~byte_source() = default;
    virtual std::size_t read(unsigned char* buffer, std::size_t capacity) = 0;
};

struct raw_triangle {
    std::array<std::string_view, 9> words;  // x y z of the first, second and third corner
    std::array<double, 9> values;
};

struct raw_line {
    enum class kind { triangle, texture, blank };
    kind what = kind::blank;
    std::uint64_t number = 0;  // from 1
    std::string_view text;     // the line without its line end
    raw_triangle triangle;     // for a triangle line
};

class raw_reader {
  public:
    explicit raw_reader(byte_source& source, std::size_t block_size = std::size_t{1} << 20);

    // The next line, valid until the next call; false at the end of the input. Throws a
    // bad_line failure for a triangle line that is not nine numbers.
    bool next(raw_line& line);

  private:
    bool fill();

    byte_source& source_;
    std::size_t block_size_;
    std::vector<unsigned char> buffer_;
    std::size_t begin_ = 0, end_ = 0;  // the bytes not yet taken
    bool at_end_ = false;
    std::uint64_t line_ = 0;
};

// Classifies one line (without its line feed, its carriage return kept) and, for a triangle
// line, reads its words; throws as raw_reader::next does.
void classify_line(std::string_view text, std::uint64_t number, raw_line& line);

}  // namespace trelquin::mesh
