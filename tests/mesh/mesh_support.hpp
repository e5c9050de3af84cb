// What the tests of the mesh library share: raw text as a byte source, handed over in pieces
// of a chosen size, and the bytes a writer puts into a scratch file.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mesh/byte_sink.hpp"
#include "mesh/raw_reader.hpp"
#include "platform/platform.hpp"

namespace mesh_support {

class text_source final : public trelquin::mesh::byte_source {
  public:
    explicit text_source(std::string text, std::size_t piece = 1 << 20)
        : text_(std::move(text)), piece_(piece) {}
    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
        const std::size_t n = std::min({capacity, piece_, text_.size() - at_});
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    std::string text_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// A scratch file, closed when the test is done.
struct scratch_file {
    int handle;
    scratch_file() : handle(trelquin::platform::create_scratch_file(nullptr).handle) {
        if (handle < 0) throw std::runtime_error("no scratch file");
    }
    ~scratch_file() { trelquin::platform::close_file(handle); }

    std::string bytes() const {
        if (trelquin::platform::rewind_file(handle) != 0) throw std::runtime_error("rewind");
        std::string all;
        unsigned char block[4096];
        for (;;) {
            const std::ptrdiff_t n = trelquin::platform::read_input(handle, block, sizeof block);
            if (n < 0) throw std::runtime_error("read");
            if (n == 0) return all;
            all.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
        }
    }
};

// Little-endian fields of expected bytes.
inline std::string u32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

}  // namespace mesh_support
