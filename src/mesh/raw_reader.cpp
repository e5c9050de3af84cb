/*
 * Cuts a stream of bytes into lines and sorts each line by its first byte that is not a blank.
 * next() looks for a line feed in the bytes from begin_ to end_, has fill() fetch more while there
 * is none, and passes the line to classify_line, which reads the words. The views in a raw_line
 * point into buffer_, which fill() may shift or reallocate, so they do not outlast the next call.
 */
#include "mesh/raw_reader.hpp"

#include <cstring>
#include <string>

#include "mesh/failure.hpp"
#include "mesh/number_word.hpp"

namespace trelquin::mesh {

namespace {

constexpr bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A word as a message shows it: at most 40 bytes, control bytes as \xNN.
std::string shown(std::string_view word) {
    std::string s = "\"";
    const std::size_t n = word.size() < 40 ? word.size() : 40;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        // The quote and the backslash are escaped as well, so that the closing quote and each \x
        // stay unambiguous.
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            const char* digits = "0123456789ABCDEF";
            s += "\\x";
            s += digits[c >> 4];
            s += digits[c & 15];
        } else {
            s += static_cast<char>(c);
        }
    }
    if (n < word.size()) s += "...";
    return s + "\"";
}

[[noreturn]] void refuse(std::uint64_t number, std::string detail) {
    failure f{failure::kind::bad_line};
    f.line = number;
    f.detail = std::move(detail);
    throw f;
}

}  // namespace

void classify_line(std::string_view text, std::uint64_t number, raw_line& line) {
    // One carriage return at most: "\r" becomes empty and counts as a texture line, while "\r\r"
    // keeps one and counts as blank.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line.number = number;
    line.text = text;
    std::size_t i = 0;
    while (i < text.size() && is_blank(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == text.size()) {
        line.what = text.empty() ? raw_line::kind::texture : raw_line::kind::blank;
        return;
    }
    if (!starts_number(static_cast<unsigned char>(text[i]))) {
        line.what = raw_line::kind::texture;
        return;
    }
    line.what = raw_line::kind::triangle;
    std::size_t count = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && !is_blank(static_cast<unsigned char>(text[j])))
            ++j;
        const std::string_view word = text.substr(i, j - i);
        double value;
        if (!read_number_word(word, value)) refuse(number, shown(word) + " is not a number");
        // Words past the ninth are still checked and counted, so that the message can give the
        // full count, but the arrays have room for nine only.
        if (count < 9) {
            line.triangle.words[count] = word;
            line.triangle.values[count] = value;
        }
        ++count;
        i = j;
        while (i < text.size() && is_blank(static_cast<unsigned char>(text[i])))
            ++i;
    }
    if (count != 9)
        refuse(number, std::to_string(count) + (count == 1 ? " number" : " numbers") +
                           " where a triangle has 9");
}

// The minimum of 16 keeps half a block above zero, which fill() needs to make room. buffer_ takes
// its size from block_size_, which must therefore be declared before it.
raw_reader::raw_reader(byte_source& source, std::size_t block_size)
    : source_(source), block_size_(block_size < 16 ? 16 : block_size), buffer_(block_size_) {}

bool raw_reader::fill() {
    if (at_end_) return false;
    // The unread bytes move to the front, which changes begin_ and end_; callers must work out
    // their positions anew.
    if (begin_ != 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // A line longer than the buffer makes it double. The read is thus never asked for 0 bytes,
    // whose result of 0 would pass for the end of the input.
    if (buffer_.size() - end_ < block_size_ / 2) buffer_.resize(buffer_.size() * 2);
    const std::size_t n = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (n == 0) at_end_ = true;
    end_ += n;
    return n != 0;
}

bool raw_reader::next(raw_line& line) {
    std::size_t searched = begin_;
    for (;;) {
        const auto* from = buffer_.data() + searched;
        const void* lf = std::memchr(from, '\n', end_ - searched);
        if (lf != nullptr) {
            const auto* start = reinterpret_cast<const char*>(buffer_.data() + begin_);
            const std::size_t n = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) -
                                                           (buffer_.data() + begin_));
            begin_ += n + 1;
            classify_line(std::string_view(start, n), ++line_, line);
            return true;
        }
        const std::size_t pending = end_ - begin_;
        if (!fill()) {
            // Input that ends in a line feed gives no extra empty line: "a\n" and "a" both hold
            // one line.
            if (end_ == begin_) return false;
            const auto* start = reinterpret_cast<const char*>(buffer_.data() + begin_);
            const std::size_t n = end_ - begin_;
            begin_ = end_;
            classify_line(std::string_view(start, n), ++line_, line);
            return true;
        }
        // The pending bytes held no line feed, so the search goes on behind them, counted from the
        // begin_ that fill() may have changed.
        searched = begin_ + pending;
    }
}

}  // namespace trelquin::mesh
