#include "scan/char_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trelquin {

fd_reader::fd_reader(int fd) : fd_(fd) {
    struct stat info;
    regular_ = ::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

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

namespace {

// Drops every carriage return of [first, last) in place; returns the new end.
unsigned char* drop_carriage_returns(unsigned char* first, unsigned char* last) {
    unsigned char* out = static_cast<unsigned char*>(
        std::memchr(first, '\r', static_cast<std::size_t>(last - first)));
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

// Reads one block into `block` and puts it in text mode: the bytes from the first Ctrl-Z
// on are dropped (and `ctrl_z_seen` set), and so is every carriage return. Returns the new
// end; the block is empty after text mode or at end of file, and then n is 0 at end of file.
unsigned char* read_block(byte_reader& reader, unsigned char* block, std::size_t block_size,
                          std::size_t& n, bool& ctrl_z_seen) {
    n = reader.read_some(block, block_size);
    unsigned char* last = block + n;
    if (auto* z = static_cast<unsigned char*>(std::memchr(block, 0x1A, n))) {
        last = z;
        ctrl_z_seen = true;
    }
    return drop_carriage_returns(block, last);
}

}  // namespace

// A few blocks read ahead by a thread of its own, and, with a finder, the triangle and
// texture bodies of each block found by threads of their own, each taking every `finders_`-th
// block. The scan holds one block at a time; the others are filled in turn. Reading stops at end of
// file, at a Ctrl-Z or at a failure.
class read_ahead {
  public:
    static constexpr std::size_t blocks = 8;

    // Reading the bodies takes about as long as the rest of the scan: it is shared out where
    // the machine has the threads for it, and otherwise left to the scan.
    static std::uint64_t finder_threads() {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores < 6 ? 0 : std::min<std::uint64_t>(cores - 4, 4);
    }

    read_ahead(byte_reader& reader, std::size_t block_size, block_finder finder, int finders)
        : reader_(reader),
          size_(block_size),
          finders_(finders < 0 ? finder_threads() : static_cast<std::uint64_t>(finders)),
          finder_(finders_ != 0 ? finder : nullptr) {
        for (auto& b : slots_)
            b.storage.reset(new unsigned char[1 + block_size + block_padding]());
        threads_.reserve(1 + finders_);
        if (finder_ != nullptr) {
            try {
                for (std::uint64_t j = 0; j < finders_; ++j)
                    threads_.emplace_back([this, j] { find_bodies_of(j); });
            } catch (const std::system_error&) {
                // All of them or none: the scan then reads the bodies itself.
                stop_threads();
                threads_.clear();
                stop_ = false;
                finder_ = nullptr;
            }
        }
        try {
            threads_.emplace_back([this] { read_blocks(); });
        } catch (...) {
            stop_threads();  // nothing has been read yet
            throw;
        }
    }
    ~read_ahead() { stop_threads(); }

    // The next block that text mode leaves not empty, as [first, last) with the zero byte
    // at last, and its bodies; false when there is none. Throws read_failure where the
    // reads failed. The block given before is handed back.
    bool next(unsigned char*& first, unsigned char*& last, found_cursor& found) {
        std::unique_lock lock(mutex_);
        released_ = taken_;
        // The reader is woken once half the blocks are free, not for each one.
        if (reader_waiting_ && released_ + blocks - produced_ >= blocks / 2) {
            reader_waiting_ = false;
            space_.notify_one();
        }
        if (!ready(taken_) && !(ended_ && produced_ == taken_)) {
            scan_waiting_ = true;
            ready_.wait(lock, [&] { return ready(taken_) || (ended_ && produced_ == taken_); });
            scan_waiting_ = false;
        }
        if (produced_ == taken_) {
            if (failed_) throw read_failure();
            return false;
        }
        slot& s = slots_[taken_++ % blocks];
        first = s.storage.get() + 1;
        last = first + s.size;
        found = {s.found.bodies.data(), s.found.bodies.data() + s.found.bodies.size(),
                 s.found.textures.data(), s.found.textures.data() + s.found.textures.size(),
                 s.found.texts.data()};
        return true;
    }

  private:
    struct slot {
        std::unique_ptr<unsigned char[]> storage;  // a spare byte, the block, the padding
        std::size_t size = 0;
        block_finds found;
        std::uint64_t found_for = ~std::uint64_t{0};  // the block whose bodies `found` holds
    };

    // Block i is filled, and its bodies found where they are looked for.
    bool ready(std::uint64_t i) const {
        return produced_ > i && (finder_ == nullptr || slots_[i % blocks].found_for == i);
    }

    void stop_threads() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        space_.notify_all();
        filled_.notify_all();
        ready_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void read_blocks() {
        bool ctrl_z_seen = false;
        for (;;) {
            std::size_t at;
            {
                std::unique_lock lock(mutex_);
                if (!stop_ && produced_ == released_ + blocks) {
                    reader_waiting_ = true;
                    space_.wait(lock, [&] { return stop_ || !reader_waiting_; });
                }
                if (stop_) return;
                at = produced_ % blocks;
            }
            unsigned char* block = slots_[at].storage.get() + 1;
            std::size_t n = 0;
            bool failed = false;
            unsigned char* last = block;
            try {
                last = read_block(reader_, block, size_, n, ctrl_z_seen);
            } catch (const read_failure&) {
                failed = true;
            }
            *last = 0;
            {
                std::lock_guard lock(mutex_);
                if (last != block) {
                    slots_[at].size = static_cast<std::size_t>(last - block);
                    ++produced_;
                }
                if (failed || n == 0 || ctrl_z_seen) {
                    failed_ = failed;
                    ended_ = true;
                }
                if (scan_waiting_ && (finder_ == nullptr || ended_)) ready_.notify_one();
            }
            if (finder_ != nullptr) filled_.notify_all();
            if (failed || n == 0 || ctrl_z_seen) return;
        }
    }

    void find_bodies_of(std::uint64_t first_block) {
        for (std::uint64_t i = first_block;; i += finders_) {
            {
                std::unique_lock lock(mutex_);
                filled_.wait(lock, [&] { return stop_ || produced_ > i || ended_; });
                if (stop_ || produced_ <= i) return;
            }
            // The block stays as it is until the scan has taken it and handed it back.
            slot& s = slots_[i % blocks];
            const unsigned char* block = s.storage.get() + 1;
            try {
                finder_(block, block + s.size, s.found);
            } catch (...) {
                // Without room for the bodies the scan reads them itself.
                s.found.bodies.clear();
                s.found.textures.clear();
            }
            std::lock_guard lock(mutex_);
            s.found_for = i;
            if (scan_waiting_) ready_.notify_one();
        }
    }

    byte_reader& reader_;
    const std::size_t size_;
    const std::uint64_t finders_;
    block_finder finder_;
    slot slots_[blocks];

    std::mutex mutex_;
    std::condition_variable space_;   // the reader waits for free blocks
    std::condition_variable filled_;  // the finders wait for blocks read
    std::condition_variable ready_;   // the scan waits for the next block
    bool reader_waiting_ = false;
    bool scan_waiting_ = false;
    std::uint64_t produced_ = 0;  // blocks filled
    std::uint64_t taken_ = 0;     // blocks handed to the scan
    std::uint64_t released_ = 0;  // blocks the scan is done with
    bool ended_ = false;          // no block comes after the last one filled
    bool failed_ = false;         // and a read failed there
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

char_source::char_source(byte_reader& r, std::size_t size, bool read_ahead_blocks,
                         block_finder finder, int finders)
    : reader(&r),
      block_size(size == 0 ? 1 : size),
      storage(new unsigned char[1 + block_size + block_padding]()) {
    pos = end = storage.get() + 1;
    if (read_ahead_blocks && r.never_waits()) {
        try {
            ahead = std::make_unique<read_ahead>(r, block_size, finder, finders);
        } catch (const std::system_error&) {
            // No thread to be had: the blocks are read as the scan needs them.
        }
    }
}

char_source::~char_source() = default;

bool refill(char_source& src) {
    unsigned char* block = src.storage.get() + 1;
    if (src.ahead) {
        unsigned char* first;
        unsigned char* last;
        if (!src.finished && src.ahead->next(first, last, src.found)) {
            src.pos = first;
            src.end = last;
            return true;
        }
    }
    while (!src.ahead && !src.finished && !src.ctrl_z_seen) {
        std::size_t n;
        unsigned char* last = read_block(*src.reader, block, src.block_size, n, src.ctrl_z_seen);
        if (n == 0) break;
        if (last != block) {
            *last = 0;
            src.pos = block;
            src.end = last;
            return true;
        }
    }
    src.finished = true;
    src.found = {};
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
