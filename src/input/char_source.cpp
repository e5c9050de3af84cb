#include "input/char_source.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "platform/platform.hpp"
#include "platform/simd.hpp"
#include "platform/thread_guard.hpp"

namespace trelquin {

std::size_t file_reader::read_some(unsigned char* buffer, std::size_t capacity) {
    const std::ptrdiff_t n = platform::read_input(handle_, buffer, capacity);
    if (n < 0) throw read_failure();
    return static_cast<std::size_t>(n);
}

std::size_t memory_reader::read_some(unsigned char* buffer, std::size_t capacity) {
    std::size_t n = size_ < capacity ? size_ : capacity;
    if (n != 0) std::memcpy(buffer, data_, n);
    data_ += n;
    size_ -= n;
    return n;
}

namespace {

// Blocks start at a multiple of this. The system copies what is read from its cache a page
// at a time, and on some processors such a copy takes several times as long where its
// target starts a few bytes past the start of a page, as a large allocation of the heap does.
constexpr std::align_val_t block_alignment{4096};

// The room of a block of block_size bytes and its padding, zeroed.
block_storage new_block_storage(std::size_t block_size) {
    const std::size_t n = block_size + block_padding;
    auto* p = static_cast<unsigned char*>(::operator new[](n, block_alignment));
    std::memset(p, 0, n);
    return block_storage(p);
}

}  // namespace

void detail::block_storage_delete::operator()(unsigned char* p) const noexcept {
    ::operator delete[](p, block_alignment);
}

namespace {

// Drops every carriage return of [first, last) in place; returns the new end.
unsigned char* drop_carriage_returns(unsigned char* first, unsigned char* last) {
    unsigned char* out = static_cast<unsigned char*>(
        std::memchr(first, '\r', static_cast<std::size_t>(last - first)));
    if (out == nullptr) return last;
    const unsigned char* in = out + 1;
    // Sixteen bytes at a time, stored whole at the write point, where the machine has the
    // sixteen-byte primitives. A store reaches past the bytes it adds, and the next store
    // overwrites them. Without carriage returns the store overwrites only bytes of the
    // sixteen just loaded. With them, the pieces between them are loaded one after the other
    // from the block, and a store must not reach the next piece: it stays clear of it once 15
    // bytes have been dropped before the sixteen.
    using lanes = simd::u8x16<>;
    while (simd::native_is_wide && last - in >= 16) {
        const lanes x = lanes::load(in);
        unsigned hits = (x == lanes::splat('\r')).mask();
        if ((hits & (hits - 1)) == 0 && in - out >= 16) [[likely]] {
            // At most one carriage return, at k (16: none), without a branch on where it
            // is or whether it is there: the sixteen, then the piece after k stored where
            // k's byte would go. Mostly a line holds one and a window none or one, at no
            // place a branch could guess. The load reaches 33 bytes past `in`, within the
            // padding; the stores 32 past `out`, so not past `in + 16`.
            const int k = std::countr_zero(hits | 0x10000u);
            const lanes after = lanes::load(in + k + 1);
            x.store(out);
            after.store(out + k);
            out += 16 - (hits != 0);
        } else if (hits == 0) {
            x.store(out);
            out += 16;
        } else if (in - out >= 16) {
            // The pieces between the carriage returns, each loaded from where it starts;
            // a load may reach 32 bytes past the read point, within the block's padding.
            int from = 0;
            do {
                const int k = std::countr_zero(hits);
                lanes::load(in + from).store(out);
                out += k - from;
                from = k + 1;
                hits &= hits - 1;
            } while (hits != 0);
            lanes::load(in + from).store(out);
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

// A few blocks read ahead by a thread of its own, and, with a finder, each block
// searched by threads of their own, each taking every `finders_`-th block. The scan
// holds one block at a time; the others are filled in turn. Reading stops at end of file,
// at a Ctrl-Z or at a failure.
//
// The scan does not wait for a find (unless it awaits them all): a block not yet
// searched when the scan comes to it is taken as it is, and its finder, still at work on
// it or yet to come to it, leaves it be. So the finders can only spare the scan work,
// never hold it up: where they fall behind (text with little in it for them), the scan goes
// at its own pace, and where it falls behind, it finds its blocks searched. A finder
// goes to a block only to look at it: the blocks it leaves cost it no turn of its thread. A
// slot is filled again once the scan has handed it back and no finder is at work on it.
class read_ahead {
  public:
    static constexpr std::size_t blocks = read_ahead_slots;

    read_ahead(byte_reader& reader, std::size_t block_size, block_finder* finder, int finders,
               bool await_finds)
        : reader_(reader),
          size_(block_size),
          finders_(finder != nullptr && finders > 0 ? static_cast<std::uint64_t>(finders) : 0),
          finder_(finders_ != 0 ? finder : nullptr),
          await_(await_finds) {
        for (auto& b : slots_)
            b.storage = new_block_storage(block_size);
        if (finder_ != nullptr) turns_.reset(new finder_turn[finders_]);
        threads_.reserve(1 + finders_);
        if (finder_ != nullptr) {
            try {
                for (std::uint64_t j = 0; j < finders_; ++j)
                    turns_[j].pace = finder_->new_pace();
                for (std::uint64_t j = 0; j < finders_; ++j)
                    threads_.emplace_back([this, j] { search_blocks(j); });
            } catch (const std::exception&) {
                // All of them or none: the scan then reads the blocks as they are.
                stop_threads();
                threads_.clear();
                stop_ = false;
                finder_ = nullptr;
            }
        }
        threads_.emplace_back([this] { read_blocks(); });
    }

    // The next block that text mode leaves not empty, as [first, last) with the zero byte
    // at last, and its slot; false when there is none. Throws read_failure where the reads
    // failed. The block given before is handed back.
    bool next(const unsigned char*& first, const unsigned char*& last, std::size_t& slot,
              bool& searched) {
        std::unique_lock lock(mutex_);
        released_ = taken_;
        if (reader_waiting_ && released_ + blocks - produced_ >= blocks / 2) space_.notify_one();
        if (!ready(taken_) && !(ended_ && produced_ == taken_)) {
            scan_waiting_ = true;
            ready_.wait(lock, [&] { return ready(taken_) || (ended_ && produced_ == taken_); });
            scan_waiting_ = false;
        }
        if (produced_ == taken_) {
            if (failed_) throw read_failure();
            return false;
        }
        slot = taken_ % blocks;
        const slot_state& s = slots_[slot];
        first = s.storage.get();
        last = first + s.size;
        // Never a block a finder is at work on: what it found there is being written.
        searched = finder_ != nullptr && s.searched_for == taken_ && s.searched && !s.busy;
        ++taken_;
        taken_count_.store(taken_, std::memory_order_relaxed);
        return true;
    }

    // The scan read much of a block itself: finders that pass over blocks look again
    // from the blocks after it.
    void dense_block_read() {
        if (passing_.load(std::memory_order_relaxed) == 0) return;
        {
            std::lock_guard lock(mutex_);
            ++dense_reads_;
        }
        notify_finders();
    }

  private:
    struct slot_state {
        block_storage storage;  // the block and the padding
        std::size_t size = 0;
        bool searched = false;
        std::uint64_t searched_for = ~std::uint64_t{0};  // the block looked at last
        bool busy = false;                               // a finder is at work on it
    };

    // Finder j waits in turns_[j] for block `wanted`, the next of its turn it will look at.
    struct finder_turn {
        std::condition_variable filled;
        std::uint64_t wanted = 0;
        bool waiting = false;
        std::unique_ptr<finder_pace> pace;
    };

    // Block i is filled (and searched, where the scan awaits that).
    bool ready(std::uint64_t i) const {
        return produced_ > i &&
               (!await_ || finder_ == nullptr || slots_[i % blocks].searched_for == i);
    }

    // Block i can be filled: the scan has handed back the block held in its slot before, and
    // no finder is at work on that block. (A scan that awaits the finds hands back
    // only blocks searched.)
    bool can_fill(std::uint64_t i) const {
        return i < released_ + blocks && !slots_[i % blocks].busy;
    }

    void stop_threads() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        space_.notify_all();
        notify_finders();
        ready_.notify_all();
        for (thread_guard& t : threads_)
            t.join();
    }

    void notify_finders() {
        if (turns_ == nullptr) return;
        for (std::uint64_t j = 0; j < finders_; ++j)
            turns_[j].filled.notify_all();
    }

    void read_blocks() {
        bool ctrl_z_seen = false;
        for (;;) {
            std::size_t at;
            {
                std::unique_lock lock(mutex_);
                if (!stop_ && !can_fill(produced_)) {
                    // Woken once half the blocks are free, not for each one.
                    reader_waiting_ = true;
                    space_.wait(lock, [&] {
                        return stop_ || (can_fill(produced_) &&
                                         released_ + blocks - produced_ >= blocks / 2);
                    });
                    reader_waiting_ = false;
                }
                if (stop_) return;
                at = produced_ % blocks;
            }
            unsigned char* block = slots_[at].storage.get();
            std::size_t n = 0;
            bool failed = false;
            unsigned char* last = block;
            try {
                last = read_block(reader_, block, size_, n, ctrl_z_seen);
            } catch (const read_failure&) {
                failed = true;
            }
            *last = 0;
            // The finder whose turn the block is, where it waits for this block.
            finder_turn* waiting = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (last != block) {
                    if (finders_ != 0) {
                        finder_turn& t = turns_[produced_ % finders_];
                        if (t.waiting && t.wanted <= produced_) waiting = &t;
                    }
                    slots_[at].size = static_cast<std::size_t>(last - block);
                    ++produced_;
                }
                if (failed || n == 0 || ctrl_z_seen) {
                    failed_ = failed;
                    ended_ = true;
                }
                if (scan_waiting_) ready_.notify_one();
            }
            // Only the finder that waits for the block; all of them at the end.
            if (finder_ != nullptr) {
                if (failed || n == 0 || ctrl_z_seen)
                    notify_finders();
                else if (waiting != nullptr)
                    waiting->filled.notify_one();
            }
            if (failed || n == 0 || ctrl_z_seen) return;
        }
    }

    void search_blocks(std::uint64_t turn) {
        finder_turn& me = turns_[turn];
        finder_pace& pace = *me.pace;
        std::uint64_t i = turn;  // the next block of this turn to look at
        bool passing = false;    // counted in passing_
        std::unique_lock lock(mutex_);
        std::uint64_t dense_reads_seen = dense_reads_;
        for (;;) {
            if (stop_) return;
            if (dense_reads_ != dense_reads_seen) {
                // Back to the first block of the turn after the one right after the scan's.
                dense_reads_seen = dense_reads_;
                pace.look_again();
                const std::uint64_t next = taken_ + 1;
                i = next + (turn + finders_ - next % finders_) % finders_;
            }
            // Left as they are: the blocks the scan has taken, and the next ones, which the
            // scan would mostly come to before this thread is done with them (see the pace);
            // the two would then read the same bodies, block after block.
            if (const std::uint64_t first = pace.first_block(taken_); !await_ && first > i)
                i += ((first - 1 - i) / finders_ + 1) * finders_;
            // Looked at already, before the finders came back: never again, since the
            // scan may be taking the block with what was found there meanwhile. (So this
            // comes after the lead, which may move to such a block.)
            if (slots_[i % blocks].searched_for == i) {
                i += finders_;
                continue;
            }
            if (produced_ <= i) {
                if (ended_) return;
                me.wanted = i;
                me.waiting = true;
                me.filled.wait(lock);
                me.waiting = false;
                continue;
            }
            slot_state& s = slots_[i % blocks];
            s.busy = true;
            lock.unlock();
            const unsigned char* block = s.storage.get();
            const std::size_t found =
                finder_->find_in(i % blocks, block, block + s.size, search_watch(taken_count_, i));
            lock.lock();
            s.busy = false;
            pace.done(i, taken_);
            s.searched = found != 0;
            s.searched_for = i;
            // The reader may wait for this slot, and the scan for this block.
            if (reader_waiting_) space_.notify_one();
            if (await_ && scan_waiting_) ready_.notify_one();
            // Passed over, without a turn of this thread: some of the blocks after those
            // where little was found. A block the scan took meanwhile says nothing of that:
            // the finder may have stopped early.
            const std::uint64_t pass = await_ || taken_ > i ? 0 : pace.passes_after(found, s.size);
            i += (1 + pass) * finders_;
            if ((pass != 0) != passing) {
                passing = pass != 0;
                passing_.fetch_add(passing ? 1 : -1, std::memory_order_relaxed);
            }
        }
    }

    byte_reader& reader_;
    const std::size_t size_;
    const std::uint64_t finders_;
    block_finder* finder_;
    const bool await_;
    slot_state slots_[blocks];

    std::mutex mutex_;
    std::condition_variable space_;  // the reader waits for free blocks
    std::unique_ptr<finder_turn[]> turns_;
    std::condition_variable ready_;  // the scan waits for the next block
    bool reader_waiting_ = false;
    bool scan_waiting_ = false;
    std::uint64_t dense_reads_ = 0;  // times the scan said it read much of a block itself
    std::atomic<int> passing_{0};    // finders now passing over blocks
    std::uint64_t produced_ = 0;     // blocks filled
    std::uint64_t taken_ = 0;        // blocks handed to the scan
    // The same, for the finders to look at without the lock (search_watch).
    std::atomic<std::uint64_t> taken_count_{0};
    std::uint64_t released_ = 0;  // blocks the scan is done with
    bool ended_ = false;          // no block comes after the last one filled
    bool failed_ = false;         // and a read failed there
    bool stop_ = false;
    std::vector<thread_guard> threads_;
    // Declared last, so that it runs first: the threads are told to stop, then joined.
    stop_on_exit<read_ahead> stopper_{this, &read_ahead::stop_threads};
};

char_source::char_source(byte_reader& r, source_options options)
    : reader_(&r),
      block_size_(options.block_size == 0 ? 1 : options.block_size),
      storage_(new_block_storage(block_size_)) {
    pos_ = end_ = storage_.get();
    if (options.read_ahead && r.never_waits()) {
        try {
            ahead_ = std::make_unique<read_ahead>(r, block_size_, options.finder,
                                                  options.finder_threads, options.await_finds);
        } catch (const std::exception&) {
            // No thread or no memory to be had: the blocks are read as the scan needs them.
        }
    }
}

char_source::~char_source() = default;

void char_source::tell_ahead_of_dense_block() {
    told_ahead_ = true;
    if (ahead_) ahead_->dense_block_read();
}

bool char_source::refill() {
    read_itself_ = 0;
    told_ahead_ = false;
    unsigned char* block = storage_.get();
    if (ahead_) {
        const unsigned char* first;
        const unsigned char* last;
        if (!finished_ && ahead_->next(first, last, block_slot_, block_searched_)) {
            pos_ = first;
            end_ = last;
            ++block_number_;
            return true;
        }
    }
    while (!ahead_ && !finished_ && !ctrl_z_seen_) {
        std::size_t n;
        unsigned char* last = read_block(*reader_, block, block_size_, n, ctrl_z_seen_);
        if (n == 0) break;
        if (last != block) {
            *last = 0;
            pos_ = block;
            end_ = last;
            ++block_number_;
            block_searched_ = false;
            return true;
        }
    }
    finished_ = true;
    block_searched_ = false;
    ++block_number_;
    pos_ = end_ = block;
    *block = 0;
    return false;
}

bool match_rest(char_source& src, const char* literal) {
    const std::size_t n = std::strlen(literal);
    const unsigned char* p = src.pos();
    if (n != 0 && static_cast<std::size_t>(src.end() - p) >= n) {
        // The whole literal lies in the block: compare in place.
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] != static_cast<unsigned char>(literal[i])) {
                src.advance_to(p + i + 1);
                src.current_char = p[i];
                return false;
            }
        }
        src.advance_to(p + n);
        src.current_char = p[n - 1];
        return true;
    }
    for (; *literal != '\0'; ++literal)
        if (read_char(src) != static_cast<unsigned char>(*literal)) return false;
    return true;
}

// At the end, after the reader's own code, which stays where it stood before the finders had a
// pace of their own (see bench/README.md, ledger: code placement).
namespace {

// Every block of the turn, from the one right after the scan's on.
class every_block_pace final : public finder_pace {
  public:
    std::uint64_t first_block(std::uint64_t taken) const override { return taken + 1; }
    void done(std::uint64_t, std::uint64_t) override {}
    std::uint64_t passes_after(std::size_t, std::size_t) override { return 0; }
    void look_again() override {}
};

}  // namespace

std::unique_ptr<finder_pace> block_finder::new_pace() const {
    return std::make_unique<every_block_pace>();
}

}  // namespace trelquin
