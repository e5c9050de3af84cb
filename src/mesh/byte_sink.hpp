// The bytes of one output file, gathered into large writes to its handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trelquin::mesh {

class byte_sink {
  public:
    static constexpr std::size_t buffer_size = std::size_t{1} << 18;

    // `path` names the file in a failure (empty: OUTPUT).
    explicit byte_sink(int handle, std::string_view path = {});

    // Room for n bytes (n at most buffer_size) at the returned pointer; advance() takes them.
    char* room(std::size_t n) {
        if (buffer_.size() - used_ < n) flush();
        return buffer_.data() + used_;
    }
    void advance(std::size_t n) { used_ += n; }

    void put(std::string_view bytes);
    void put(char c) {
        *room(1) = c;
        advance(1);
    }

    // Hands everything gathered to the system; throws a cannot_write failure.
    void flush();

    // Bytes put so far.
    std::uint64_t size() const { return flushed_ + used_; }
    int handle() const { return handle_; }

  private:
    int handle_;
    std::string_view path_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::uint64_t flushed_ = 0;
};

// [[noreturn]] The failure of a write to `path` (empty: OUTPUT) with the system's error number.
[[noreturn]] void write_failed(int error, std::string_view path = {});

}  // namespace trelquin::mesh
