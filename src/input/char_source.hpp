// The character source: the scene's bytes, one character at a time, in text mode.
//
// Text mode: a carriage return never reaches the scanner, and the first Ctrl-Z ends the
// input for good. Both changes are made once per block, when it is read into the buffer,
// so the hot path of read_char is a pointer test, a byte and a step.
//
// The scan reads through a cursor: read_char and unread_char for one character, and for
// the loops that pass over many, a view of the unread bytes of the block (pos() to end())
// and advance_to() to say how far they got. Only the source moves its read position.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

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

// Reads an input opened by the platform layer; works on files, pipes and terminals alike.
class file_reader final : public byte_reader {
  public:
    file_reader(int handle, bool never_waits) : handle_(handle), never_waits_(never_waits) {}
    std::size_t read_some(unsigned char* buffer, std::size_t capacity) override;
    bool never_waits() const override { return never_waits_; }

  private:
    int handle_;
    bool never_waits_;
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

// Bytes after each block that may be read, never used: the fast paths look at several bytes
// at a time, and the look may reach past the end of the block.
inline constexpr std::size_t block_padding = 32;

namespace detail {
// Frees the room of a block (see char_source.cpp).
struct block_storage_delete {
    void operator()(unsigned char* p) const noexcept;
};
}  // namespace detail

// The room of a block and its padding.
using block_storage = std::unique_ptr<unsigned char[], detail::block_storage_delete>;

// The blocks read ahead wait in this many slots: with several finders, enough for each of
// them to work a few blocks ahead of the scan.
inline constexpr std::size_t read_ahead_slots = 16;

// Tells a finder at work on a block whether the scan has taken that block: the scan
// then reads it itself, and what the finder would still find there is of no use.
class search_watch {
  public:
    // `taken`: how many blocks the scan has been handed so far.
    search_watch(const std::atomic<std::uint64_t>& taken, std::uint64_t block)
        : taken_(taken), block_(block) {}
    bool overtaken() const { return taken_.load(std::memory_order_relaxed) > block_; }

  private:
    const std::atomic<std::uint64_t>& taken_;
    std::uint64_t block_;
};

// How one thread of a finder paces itself over the blocks of its turn: which it may start,
// and how many to pass over. What pays depends on what the finder looks for, so the finder
// gives each of its threads a pace of its own (block_finder::new_pace).
class finder_pace {
  public:
    virtual ~finder_pace() = default;
    // The first block the thread may start, the scan having taken `taken` blocks.
    virtual std::uint64_t first_block(std::uint64_t taken) const = 0;
    // The thread is done with `block`, and the scan has taken `taken` blocks meanwhile.
    virtual void done(std::uint64_t block, std::uint64_t taken) = 0;
    // After a block looked at, `found` of its `size` bytes: how many of the next blocks of the
    // turn to pass over.
    virtual std::uint64_t passes_after(std::size_t found, std::size_t size) = 0;
    // The scan read a block's worth of what the finders look for itself: the next blocks are
    // looked at again.
    virtual void look_again() = 0;
};

// Work done on each block read ahead, on threads of its own, before the scan takes it.
class block_finder {
  public:
    virtual ~block_finder() = default;
    // Looks at the block [first, last) held in `slot` (a zero byte at last, the padding after
    // it); what it finds is its own, for the scan to use while the block is current. Returns
    // how many of the block's bytes the scan need not read again thanks to it: 0 when it
    // found nothing the scan can use. Runs on a thread of its own. It may stop early, with
    // any result, once `watch` says the block is overtaken.
    virtual std::size_t find_in(std::size_t slot, const unsigned char* first,
                                const unsigned char* last, const search_watch& watch) noexcept = 0;
    // A pace for one of its threads, made before the thread starts. By default each thread
    // looks at every block of its turn from the one right after the scan's on.
    virtual std::unique_ptr<finder_pace> new_pace() const;
};

struct source_options {
    std::size_t block_size = default_block_size;
    // With a reader that never waits, blocks are read and put in text mode on a thread of
    // their own, a few blocks ahead of the scan.
    bool read_ahead = false;
    // And each is searched by this many threads taking the blocks in turn. The scan takes a
    // block not yet searched as it is, unless it awaits the finds: then every block is
    // searched before the scan takes it, and what the scan uses of them no longer depends on
    // how the threads are scheduled.
    block_finder* finder = nullptr;
    int finder_threads = 0;
    bool await_finds = false;
};

class read_ahead;

class char_source {
  public:
    explicit char_source(byte_reader& reader, source_options options = {});
    ~char_source();
    char_source(const char_source&) = delete;
    char_source& operator=(const char_source&) = delete;

    // The last character read, or end_of_input. read_char sets it, and so do the actions
    // that pass over many characters at once, to what the last of them would have set.
    int current_char = 0;

    // The unread bytes of the current block, after the text-mode changes: [pos(), end()).
    // The byte at end() is a zero byte that is not part of the input, so a loop over a class
    // of characters without the zero byte stops there without a test of its own; the
    // block_padding bytes after it may be looked at.
    const unsigned char* pos() const { return pos_; }
    const unsigned char* end() const { return end_; }
    // The read position moves to p, in [pos(), end()].
    void advance_to(const unsigned char* p) { pos_ = p; }

    // The next byte of the block, or end_of_input after the last block.
    int take() {
        if (pos_ != end_) [[likely]]
            return *pos_++;
        if (!refill()) return end_of_input;
        return *pos_++;
    }
    // Gives back the character just read: the next read delivers it first. The end-of-input
    // mark has no effect. current_char is not changed. Never twice without a read between.
    friend void unread_char(char_source& src, int c) {
        if (c != end_of_input) --src.pos_;
    }

    // Moves to the next block that text mode leaves not empty. Returns false, with the end
    // state set, when the input holds nothing more: from then on every read finds the end.
    // Throws read_failure.
    bool refill();

    // The scan read `bytes` of the block's text that finders look for (triangle bodies)
    // itself, where they were not found ahead. Once that is an eighth of a block, finders
    // that pass over blocks where they found little look at the next ones again
    // (finder_pace::look_again).
    void note_read_itself(std::size_t bytes) {
        read_itself_ += bytes;
        if (read_itself_ >= block_size_ / 8 && !told_ahead_) [[unlikely]]
            tell_ahead_of_dense_block();
    }

    // Each block a number of its own, for what was found in it ahead.
    std::uint64_t block_number() const { return block_number_; }
    // The slot of the current block and whether its find may be used.
    std::size_t block_slot() const { return block_slot_; }
    bool block_searched() const { return block_searched_; }

  private:
    void tell_ahead_of_dense_block();

    const unsigned char* pos_;
    const unsigned char* end_;
    std::uint64_t block_number_ = 0;
    std::size_t block_slot_ = 0;
    bool block_searched_ = false;
    std::size_t read_itself_ = 0;  // see note_read_itself, in the current block
    bool told_ahead_ = false;      // and whether the read-ahead was told of it
    bool finished_ = false;
    bool ctrl_z_seen_ = false;
    byte_reader* reader_;
    std::size_t block_size_;
    block_storage storage_;  // the block and its padding
    std::unique_ptr<read_ahead> ahead_;
};

inline int read_char(char_source& src) {
    return src.current_char = src.take();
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

// Reads one character per character of `literal`, stopping at the first that differs.
bool match_rest(char_source& src, const char* literal);

}  // namespace trelquin
