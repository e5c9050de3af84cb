// The buffered writer of the raw output: one large buffer, written in big chunks of whole
// lines. The buffer holds whole lines only when it is handed over, and a line longer than the
// buffer goes out alone, its line end with it: a write that fails leaves the output on a line
// end, unless the system took part of what it was given.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trelquin {

// Every line of the output, and of every message, ends in a carriage return and a line feed,
// on every system.
inline constexpr std::string_view line_end = "\r\n";

// Writes the line end at p; returns where it ends. (Two stores of bytes: a copy of the two
// bytes takes the writer of triangle lines three instructions more a line.)
inline char* put_line_end(char* p) {
    static_assert(line_end.size() == 2);
    p[0] = line_end[0];
    p[1] = line_end[1];
    return p + 2;
}

// A write of the output failed: reported by the entry, never passed off as success.
struct write_failure : std::runtime_error {
    write_failure() : std::runtime_error("write failure") {}
};

// Where the output bytes go. Tests and the fuzz harness write into memory.
class byte_writer {
  public:
    virtual ~byte_writer() = default;
    // Writes all `size` bytes or throws write_failure.
    virtual void write_all(const char* data, std::size_t size) = 0;
    // Writes a line longer than any buffer: `size` bytes of text, then a carriage return
    // and a line feed. An output that can fail between two writes hands both over in one.
    virtual void write_long_line(const char* text, std::size_t size) {
        write_all(text, size);
        write_all(line_end.data(), line_end.size());
    }
};

// Writes an output handle of the platform layer, retrying short writes.
class file_writer final : public byte_writer {
  public:
    explicit file_writer(int handle) : handle_(handle) {}
    void write_all(const char* data, std::size_t size) override;
    void write_long_line(const char* text, std::size_t size) override;

  private:
    int handle_;
};

class string_writer final : public byte_writer {
  public:
    void write_all(const char* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

class raw_writer {
  public:
    static constexpr std::size_t default_capacity = std::size_t{1} << 18;
    // Every buffer holds at least this much, so that any one triangle line fits.
    static constexpr std::size_t min_capacity = 1024;

    explicit raw_writer(byte_writer& sink, std::size_t capacity = default_capacity);

    // Room for one line of at most n bytes (n at most min_capacity): the caller writes the
    // whole line, its line end included, at the returned pointer and hands its end to
    // commit().
    char* reserve(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - pos_) < n) [[unlikely]]
            flush();
        return pos_;
    }
    void commit(char* new_pos) { pos_ = new_pos; }

    // One line: `size` bytes of text, then a carriage return and a line feed.
    void write_line(const char* text, std::size_t size);

    // Whole lines, each with its line end.
    void write_lines(const char* data, std::size_t size);

    // Hands everything buffered to the sink. Throws write_failure; once the sink has failed,
    // nothing more is handed over, and every flush throws again.
    void flush();

    // The bytes buffered and not yet handed to the sink; discard() forgets them.
    std::string_view buffered() const {
        return {buffer_.get(), static_cast<std::size_t>(pos_ - buffer_.get())};
    }
    void discard() { pos_ = buffer_.get(); }

  private:
    template <typename Write>
    void hand_over(Write&& write);

    byte_writer* sink_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char* pos_;
    char* limit_;
    bool failed_ = false;
};

}  // namespace trelquin
