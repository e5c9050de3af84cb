#include "scan/char_source.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelquin {

std::size_t fd_reader::read_some(unsigned char* buffer, std::size_t capacity) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw read_failure();
    }
}

std::size_t memory_reader::read_some(unsigned char* buffer, std::size_t capacity) {
    std::size_t n = size_ < capacity ? size_ : capacity;
    if (n != 0) std::memcpy(buffer, data_, n);
    data_ += n;
    size_ -= n;
    return n;
}

char_source::char_source(byte_reader& r, std::size_t size)
    : reader(&r),
      block_size(size == 0 ? 1 : size),
      storage(new unsigned char[1 + block_size + block_padding]()) {
    pos = end = storage.get() + 1;
}

namespace {

// Drops every carriage return of [first, last) in place; returns the new end.
unsigned char* drop_carriage_returns(unsigned char* first, unsigned char* last) {
    unsigned char* out = static_cast<unsigned char*>(std::memchr(first, '\r', last - first));
    if (out == nullptr) return last;
    for (unsigned char* in = out + 1; in != last;) {
        unsigned char* next = static_cast<unsigned char*>(std::memchr(in, '\r', last - in));
        unsigned char* stop = next ? next : last;
        std::size_t n = static_cast<std::size_t>(stop - in);
        std::memmove(out, in, n);
        out += n;
        in = next ? next + 1 : last;
    }
    return out;
}

}  // namespace

bool refill(char_source& src) {
    unsigned char* block = src.storage.get() + 1;
    while (!src.finished && !src.ctrl_z_seen) {
        std::size_t n = src.reader->read_some(block, src.block_size);
        if (n == 0) break;
        unsigned char* last = block + n;
        if (auto* z = static_cast<unsigned char*>(std::memchr(block, 0x1A, n))) {
            last = z;
            src.ctrl_z_seen = true;
        }
        last = drop_carriage_returns(block, last);
        if (last != block) {
            *last = 0;
            src.pos = block;
            src.end = last;
            return true;
        }
    }
    src.finished = true;
    src.pos = src.end = block;
    *block = 0;
    return false;
}

void skip_blanks(char_source& src) {
    while (is_whitespace(read_char(src))) {
    }
}

bool match_rest(char_source& src, const char* literal) {
    const std::size_t n = std::strlen(literal);
    if (n != 0 && static_cast<std::size_t>(src.end - src.pos) >= n) {
        // The whole literal lies in the block: compare in place.
        const unsigned char* p = src.pos;
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] != static_cast<unsigned char>(literal[i])) {
                src.pos += i + 1;
                src.current_char = p[i];
                return false;
            }
        }
        src.pos += n;
        src.current_char = p[n - 1];
        return true;
    }
    for (; *literal != '\0'; ++literal)
        if (read_char(src) != static_cast<unsigned char>(*literal)) return false;
    return true;
}

}  // namespace trelquin
