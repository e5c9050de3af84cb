// Triangle and texture bodies found ahead of the scan: threads of their own look at each block
// read ahead, and the scan, when it comes to a body found there, takes what was found instead
// of reading the body again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/char_source.hpp"
#include "number/number_text.hpp"
#include "scan/char_classes.hpp"
#include "scan/triangle_table.hpp"

namespace trelquin {

// A triangle body in its common form: where it starts (right after its opening brace), how
// long it is (to right after its third '>'), and its nine numbers as the record keeps them.
// A number whose word is no decimal word has the place of its word in the block's table of
// doubles in its slot, marked as a group's are; `doubles` says how many the body has.
struct found_body {
    const unsigned char* start;
    std::uint32_t length;
    unsigned char slots[sizeof triangle_rec::slots];  // with the record's 2 bytes after them
    std::uint8_t doubles;
};

// A texture body: where it starts (right after its opening brace) and ends (right after its
// closing brace), and its text, in the block's store of texts.
struct found_texture {
    const unsigned char* start;
    const unsigned char* end;
    std::size_t text_offset;
    std::size_t text_size;
};

// Where a finder finds little, its thread costs more than it spares the scan: on two or
// three CPUs it takes turns with the reader and the scan. So after a block that it found
// less than an eighth of, a finder passes over the next block of its turn, after a
// second such block the next two, then four, and so on, until a block it looks at is found
// in a larger share again. The passes grow without a bound that matters (see
// bench/README.md, ledger: passes that grow without a bound). After a long stretch of such
// text the bodies that follow it would go unsearched for about as long again, so the scan
// says when it reads a block's worth of bodies itself (char_source::note_read_itself), and
// the finders look at the next blocks again.
class sparse_blocks {
  public:
    static constexpr std::uint64_t longest_pass = std::uint64_t{1} << 32;

    // The block looked at last: `found` of its `size` bytes. Returns how many of the next
    // blocks of the turn to pass over.
    std::uint64_t looked_at(std::size_t found, std::size_t size) {
        if (found >= size / 8)
            pass_ = 0;
        else
            pass_ = pass_ == 0 ? 1 : std::min(2 * pass_, longest_pass);
        return pass_;
    }

  private:
    std::uint64_t pass_ = 0;  // blocks passed over after the last block looked at
};

// How far ahead of the scan a finder starts a block. The scan passes through a
// searched block faster than a finder through a fresh one, so a finder that takes
// the block right after the next one the scan will take is often overtaken half-way, and the
// scan reads the bodies again (see bench/README.md, ledger: a lead of each finder's own). So
// each finder keeps a lead of its own: one block more each time the scan takes a block
// before the finder is done with it, one less each time it is done while the scan has not
// yet taken the block before it, between 1 and `longest_lead`.
class finder_lead {
  public:
    static constexpr std::uint64_t longest_lead = read_ahead_slots / 2;

    // The first block the finder may start: it leaves the `lead` blocks after those the
    // scan has taken (`taken` of them) to the scan.
    std::uint64_t first_block(std::uint64_t taken) const { return taken + lead_; }

    // The finder is done with `block`, and the scan has taken `taken` blocks meanwhile.
    void done(std::uint64_t block, std::uint64_t taken) {
        if (taken > block) {
            if (lead_ < longest_lead) ++lead_;
        } else if (lead_ > 1 && taken + 1 < block) {
            --lead_;
        }
    }

    std::uint64_t lead() const { return lead_; }

  private:
    std::uint64_t lead_ = 1;
};

// The pace of each thread of a body finder: the passes of sparse_blocks and the lead of
// finder_lead.
class body_finder_pace final : public finder_pace {
  public:
    std::uint64_t first_block(std::uint64_t taken) const override {
        return lead_.first_block(taken);
    }
    void done(std::uint64_t block, std::uint64_t taken) override { lead_.done(block, taken); }
    std::uint64_t passes_after(std::size_t found, std::size_t size) override {
        return sparse_.looked_at(found, size);
    }
    void look_again() override { sparse_ = sparse_blocks(); }

  private:
    sparse_blocks sparse_;
    finder_lead lead_;
};

// What was found in one block.
struct block_finds {
    std::vector<found_body> bodies;
    std::vector<coordinate_word> doubles;  // of the bodies' numbers that are no decimal words
    std::vector<found_texture> textures;
    std::string texts;
    // How the bodies of the blocks of this slot read lately ran: kept from block to block, so
    // that a block does not start looking anew.
    text_length_watch lengths;
};

// What was found in the current block and not yet passed, in the order of the text.
struct found_cursor {
    const found_body* next = nullptr;
    const found_body* end = nullptr;
    const coordinate_word* doubles = nullptr;
    const found_texture* next_texture = nullptr;
    const found_texture* textures_end = nullptr;
    const char* texts = nullptr;
};

// Finds the bodies of each block read ahead, in the slot the block is held in.
class body_finder final : public block_finder {
  public:
    std::size_t find_in(std::size_t slot, const unsigned char* first, const unsigned char* last,
                        const search_watch& watch) noexcept override;

    std::unique_ptr<finder_pace> new_pace() const override;

    // What was found in the block of `slot`.
    found_cursor cursor(std::size_t slot) const;

  private:
    block_finds finds_[read_ahead_slots];
};

// Whether the brace at `brace` follows `word` (or any word that ends so) with nothing but
// white space in between, all of it at or after `first`. Only a guess at what the brace
// opens, for the finders: the scan still tells, and a body not guessed (after a comment, say,
// or after a word cut by the start of the block) is read by the scan itself. The look back
// stops at the first byte that is not white space, so the looks of a block take at most one
// pass over it.
inline bool follows_word(const unsigned char* first, const unsigned char* brace,
                         std::string_view word) {
    const unsigned char* p = brace;
    while (p != first && white_chars[p[-1]])
        --p;
    return static_cast<std::size_t>(p - first) >= word.size() &&
           std::memcmp(p - word.size(), word.data(), word.size()) == 0;
}

// The triangle bodies of [first, last) in their common form (vertex_capture.cpp): after
// every opening brace that follows the word triangle and white space (both within the
// block), whatever the brace opens, each body read whole as take_triangle_body reads it,
// the words of its numbers that are no decimal words in `doubles`. Clears both first. With
// a `watch`, it may stop early once the block is overtaken, and `out` is then empty. The
// bodies are read as `lengths` says and counted there (null: as a new watch says).
void find_bodies(const unsigned char* first, const unsigned char* last,
                 std::vector<found_body>& out, std::vector<coordinate_word>& doubles,
                 const search_watch* watch = nullptr, text_length_watch* lengths = nullptr);

// The texture bodies of [first, last) (texture_capture.cpp): after every opening brace
// that follows the word texture, each body read as capture_texture reads it, kept when it
// closes within the block and holds no zero byte. What it reads is held to twice the block;
// the bodies past that are left to the scan. Clears `out` and `texts` first.
void find_textures(const unsigned char* first, const unsigned char* last,
                   std::vector<found_texture>& out, std::string& texts);

// Where the scan stands in what was found ahead.
struct found_ahead {
    const body_finder* finder = nullptr;  // none: nothing is found ahead
    std::uint64_t block = ~std::uint64_t{0};
    found_cursor cursor;
};

// What was found in the source's current block and not yet passed.
inline found_cursor& found_here(found_ahead& ahead, const char_source& src) {
    if (ahead.block != src.block_number()) [[unlikely]] {
        ahead.block = src.block_number();
        ahead.cursor = ahead.finder != nullptr && src.block_searched()
                           ? ahead.finder->cursor(src.block_slot())
                           : found_cursor{};
    }
    return ahead.cursor;
}

}  // namespace trelquin
