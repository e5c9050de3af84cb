#include "scan/char_source.hpp"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    unsigned char* out =
        static_cast<unsigned char*>(std::memchr(first, '\r', static_cast<std::size_t>(last - first)));
    if (out == nullptr) return last;
    const unsigned char* in = out + 1;
#if defined(__SSE2__)
    // Sixteen bytes at a time, stored whole at the write point. A store reaches past the
    // bytes it adds, and the next store overwrites them. Without carriage returns the store
    // overwrites only bytes of the sixteen just loaded. With them, the pieces between them
    // are loaded one after the other from the block, and a store must not reach the next
    // piece: it stays clear of it once 15 bytes have been dropped before the sixteen.
    const __m128i cr = _mm_set1_epi8('\r');
    while (last - in >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr)));
        if (hits == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
            out += 16;
        } else if (in - out >= 16) {
            // The pieces between the carriage returns, each loaded from where it starts;
            // a load may reach 32 bytes past the read point, within the block's padding.
            int from = 0;
            do {
                const int k = std::countr_zero(hits);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from)));
                out += k - from;
                from = k + 1;
                hits &= hits - 1;
            } while (hits != 0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from)));
            out += 16 - from;
        } else {
            // Early in the block: byte by byte.
            for (int i = 0; i < 16; ++i) {
                const unsigned char c = in[i];
                *out = c;
                out += c != '\r';
            }
        }
        in += 16;
    }
#endif
    for (; in != last; ++in) {
        const unsigned char c = *in;
        *out = c;
        out += c != '\r';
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
