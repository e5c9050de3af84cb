// The character source: the scene's bytes, one character at a time, in text mode.
//
// Text mode: a carriage return never reaches the scanner, and the first Ctrl-Z ends the
// input for good. Both changes are made once per block, when it is read into the buffer,
// so the hot path of read_char is a pointer test, a byte and a step.
//
// Push-back: one character. The buffer keeps one spare byte in front of each block, so
// giving back the character just read is a step back of the read pointer, even at the very
// start of a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelquin {

// The end-of-input mark, distinct from every byte value.
inline constexpr int end_of_input = -1;

// A read of the input failed: not an end of input, and reported by the entry.
struct read_failure : std::runtime_error {
    read_failure() : std::runtime_error("read failure") {}
};

// Where the bytes come from. Tests put a scripted reader here to make a read fail.
class byte_reader {
  public:
    virtual ~byte_reader() = default;
    // Reads up to `capacity` bytes into `buffer`; returns how many, 0 at end of file.
    // Throws read_failure when the read fails.
    virtual std::size_t read_some(unsigned char* buffer, std::size_t capacity) = 0;
    // Whether a read returns without waiting on anything but the storage (a regular file,
    // memory): such a reader may be read ahead on a thread of its own, which can always be
    // stopped.
    virtual bool never_waits() const { return false; }
};

// Reads a file descriptor with read(2); works on files, pipes and terminals alike.
class fd_reader final : public byte_reader {
  public:
    explicit fd_reader(int fd);
    std::size_t read_some(unsigned char* buffer, std::size_t capacity) override;
    bool never_waits() const override { return regular_; }

  private:
    int fd_;
    bool regular_;  // a regular file or a block device
};

// Reads from memory; for tests, benchmarks and the fuzz harness.
class memory_reader final : public byte_reader {
  public:
    memory_reader(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::size_t read_some(unsigned char* buffer, std::size_t capacity) override;
    bool never_waits() const override { return true; }

  private:
    const unsigned char* data_;
    std::size_t size_;
};

inline constexpr std::size_t default_block_size = std::size_t{1} << 16;

// Bytes after each block that may be read, never used: a number text is looked at eight
// bytes at a time, and the look may reach past the end of the block.
inline constexpr std::size_t block_padding = 32;

class read_ahead;

// A triangle body in its common form, found in a block ahead of the scan: where it starts
// (right after its opening brace), how long it is (to right after its third '>'), and its
// nine numbers, 6 bytes each, as the record keeps them.
struct found_body {
    const unsigned char* start;
    std::uint16_t length;
    unsigned char slots[54];
};
static_assert(sizeof(found_body) == 64);

// A texture body found in a block ahead of the scan: where it starts (right after its
// opening brace) and ends (right after its closing brace), and its text, in the block's
// store of texts.
struct found_texture {
    const unsigned char* start;
    const unsigned char* end;
    std::size_t text_offset;
    std::size_t text_size;
};

// What was found in one block.
struct block_finds {
    std::vector<found_body> bodies;
    std::vector<found_texture> textures;
    std::string texts;
};

// What was found in the current block and not yet passed, in the order of the text.
struct found_cursor {
    const found_body* next = nullptr;
    const found_body* end = nullptr;
    const found_texture* next_texture = nullptr;
    const found_texture* textures_end = nullptr;
    const char* texts = nullptr;
};

// Finds what it looks for in a block [first, last) (the zero byte at last, the padding
// after it) into `out`, clearing what was there.
using block_finder = void (*)(const unsigned char* first, const unsigned char* last,
                              block_finds& out);

struct char_source {
    // With read_ahead, and a reader that never waits, the blocks are read and put in text
    // mode on a thread of its own, a few blocks ahead of the scan, and with a finder their
    // triangle and texture bodies are found on `finders` threads of their own (-1: as many as suit
    // the machine; none on a machine of few cores).
    explicit char_source(byte_reader& reader, std::size_t block_size = default_block_size,
                         bool read_ahead = false, block_finder finder = nullptr, int finders = -1);
    ~char_source();
    char_source(const char_source&) = delete;
    char_source& operator=(const char_source&) = delete;

    // The last character read by read_char, skip_blanks or match_rest, or end_of_input.
    int current_char = 0;

    // Unread bytes of the current block, after the text-mode changes: [pos, end). The byte
    // at end is always a zero byte that is not part of the input: a loop over a class of
    // characters without the zero byte stops there without a test of its own.
    unsigned char* pos;
    unsigned char* end;

    // What was found in the block, when a finder looks.
    found_cursor found;

    // The end state: once set, every read finds end of input (a pushed-back character aside).
    bool finished = false;

    // Internals of the block reading.
    byte_reader* reader;
    std::size_t block_size;
    std::unique_ptr<unsigned char[]> storage;  // one spare byte, the block, the padding
    bool ctrl_z_seen = false;
    std::unique_ptr<class read_ahead> ahead;
};

// Reads the next block (skipping blocks that text mode leaves empty). Returns false, with
// the end state set, when the input holds nothing more. Throws read_failure.
bool refill(char_source& src);

// The next character without recording it in current_char: end_of_input at the end.
// read_number reads through this; everything else uses read_char.
inline int take_char(char_source& src) {
    if (src.pos != src.end) [[likely]]
        return *src.pos++;
    if (!refill(src)) return end_of_input;
    return *src.pos++;
}

inline int read_char(char_source& src) {
    return src.current_char = take_char(src);
}

// Gives one character back: the next read delivers it first. The end-of-input mark has no
// effect. current_char is not changed. Never called twice without a read in between.
inline void unread_char(char_source& src, int c) {
    if (c == end_of_input) return;
    // Mostly the byte is still in front of the read pointer; storing it again would only
    // stall the wide loads of the number reader that follow.
    if (*--src.pos != static_cast<unsigned char>(c)) *src.pos = static_cast<unsigned char>(c);
}

// Character classes, independent of any locale.
inline constexpr bool is_whitespace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline constexpr bool is_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Reads until a character that is not whitespace, or end of input; always reads at least once.
void skip_blanks(char_source& src);

// Reads one character per character of `literal`, stopping at the first that differs.
bool match_rest(char_source& src, const char* literal);

}  // namespace trelquin
