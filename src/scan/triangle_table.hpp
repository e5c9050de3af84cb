// The triangles of the current top-level group, and the texture texts attached to them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "number/bytes.hpp"
#include "number/coordinate_word.hpp"
#include "scan/record_slot.hpp"

namespace trelquin {

class chunk_supply;

// A texture text of the group: 0 for none, otherwise a handle into the group's text table.
// One text reaching many records (a texture after a mesh's triangles) is stored once.
using texture_ref = std::uint64_t;
inline constexpr texture_ref no_texture = 0;

// One triangle: the three corners vertex-major (corner v, component k at 3 * v + k), and
// its texture text. A record starts zeroed: a coordinate the input never supplied is 0.0.
//
// Each coordinate takes 6 bytes, 64 bytes the record: its slot (record_slot.hpp), lowest
// byte first on every machine. A slot is read as 8 bytes, so the record keeps 2 bytes after
// the last one.
struct triangle_rec {
    static constexpr std::size_t slot_bytes = 6;
    unsigned char slots[9 * slot_bytes + 2];
    texture_ref texture_text;

    // The 48 bits of slot k.
    std::uint64_t slot(int k) const {
        return load_little_64(slots + slot_bytes * static_cast<std::size_t>(k)) & record_slot::mask;
    }
    void set_slot(int k, std::uint64_t v) {
        store_little_bytes(slots + slot_bytes * static_cast<std::size_t>(k), v, slot_bytes);
    }
};
static_assert(sizeof(triangle_rec) == 64);

// The records of the open top-level group, after those of groups already closed that wait
// to be written together with it (see seal()).
//
// The records live in chunks that never move, so that growing the group never copies a
// record and a group of millions of triangles costs its records and little more. The first
// chunk is small and kept from group to group; the others are of 2 MiB each, aligned so
// that the system can back each with one large page: a big group then costs a few page
// faults instead of one per 4 KiB.
class triangle_group {
  public:
    static constexpr std::int64_t first_chunk_records = 4096;
    static constexpr std::size_t large_chunk_bytes = std::size_t{1} << 21;
    static constexpr std::int64_t large_chunk_records =
        static_cast<std::int64_t>(large_chunk_bytes / sizeof(triangle_rec));

    triangle_group();
    ~triangle_group();
    triangle_group(triangle_group&& other) noexcept;
    triangle_group& operator=(triangle_group&&) = delete;

    // Exchanges the whole contents, closed groups and open one, with `other`; the supply of
    // chunks stays with each.
    void swap(triangle_group& other) noexcept;

    // Large chunks are taken from `supply` where it has one ready (null: none).
    void use_supply(chunk_supply* supply) { supply_ = supply; }

    // The open group exists when it holds a record.
    bool exists() const { return count_ != sealed_; }

    // Closes the open group: its records join those already closed, and the next record
    // starts a new group. Records and texts stay until clear(). After a big group the
    // chunks the supply has ready go back to the system.
    void seal() {
        sealed_ = count_;
        first_untextured_ = count_;
        if (supply_ != nullptr && !large_.empty()) release_supply();
    }
    // The records of the closed groups: [0, sealed()).
    std::int64_t sealed() const { return sealed_; }

    // Record i counted from the first closed one.
    const triangle_rec& record(std::int64_t i) const {
        if (i < first_chunk_records) return first_[static_cast<std::size_t>(i)];
        i -= first_chunk_records;
        return large_[static_cast<std::size_t>(i / large_chunk_records)]
            .records[i % large_chunk_records];
    }
    triangle_rec& record(std::int64_t i) {
        return const_cast<triangle_rec&>(std::as_const(*this).record(i));
    }
    triangle_rec& back() { return *last_; }

    // Stores coordinate k of the last record; coordinates are stored in order, each once.
    void set_coordinate(int k, coordinate_word w) { last_->set_slot(k, slot_of(w)); }

    // The 48 bits a slot of the last record keeps for w, a coordinate stored next: for a
    // word that is no decimal word, its place in the table of doubles, where it is kept.
    std::uint64_t slot_of(coordinate_word w) { return record_slot::of_word(w, doubles_); }

    // The group's table of doubles, for a reader that stores slots itself as slot_of does.
    std::vector<coordinate_word>& doubles() { return doubles_; }

    // The word of coordinate k of a record of this group.
    coordinate_word coordinate(const triangle_rec& rec, int k) const {
        const std::uint64_t v = rec.slot(k);
        if (record_slot::holds_double(v)) [[unlikely]]
            return doubles_[record_slot::double_index(v)];
        return record_slot::decimal_word(v);
    }

    // The text handle of record i: its own, or where it has none, the one of the text given
    // to the records without one while it was among them (attach_to_untextured).
    texture_ref texture_of(std::int64_t i) const {
        const texture_ref own = record(i).texture_text;
        if (own != no_texture) return own;
        const auto s = first_span_after(i);
        return s != spans_.end() && s->begin <= i ? s->ref : no_texture;
    }

    // Calls f with records [begin, end) counted from the first closed one and the handle
    // of each one's text (texture_of), in order.
    template <typename F>
    void for_each_record_and_text(std::int64_t begin, std::int64_t end, F&& f) const {
        auto s = first_span_after(begin);
        std::int64_t i = begin;
        for_each_record(begin, end, [&](const triangle_rec& rec) {
            texture_ref ref = rec.texture_text;
            if (ref == no_texture) {
                while (s != spans_.end() && s->end <= i)
                    ++s;
                if (s != spans_.end() && s->begin <= i) ref = s->ref;
            }
            ++i;
            f(rec, ref);
        });
    }

    // Calls f with records [begin, end) counted from the first closed one, in order, a
    // chunk at a time.
    template <typename F>
    void for_each_record(std::int64_t begin, std::int64_t end, F&& f) const {
        auto run = [&](const triangle_rec* r, std::int64_t n) {
            for (const triangle_rec* last = r + n; r != last; ++r)
                f(*r);
        };
        if (begin < first_chunk_records) {
            const std::int64_t stop = end < first_chunk_records ? end : first_chunk_records;
            if (begin < stop) run(first_.get() + begin, stop - begin);
            begin = stop;
        }
        while (begin < end) {
            const std::int64_t i = begin - first_chunk_records;
            const std::int64_t in_chunk = i % large_chunk_records;
            std::int64_t n = large_chunk_records - in_chunk;
            if (n > end - begin) n = end - begin;
            run(large_[static_cast<std::size_t>(i / large_chunk_records)].records + in_chunk, n);
            begin += n;
        }
    }

    // Appends a zeroed record without text.
    void append() {
        if (next_ == chunk_end_) [[unlikely]]
            next_chunk();
        else if (next_ == chunk_half_) [[unlikely]]
            want_chunk();
        last_ = next_++;
        *last_ = triangle_rec{};
        ++count_;
    }

    // The text behind a handle that is not no_texture; it stays where it is until clear().
    std::string_view text(texture_ref ref) const {
        const stored_text& t = texts_[static_cast<std::size_t>(ref - 1)];
        return std::string_view(text_bytes_).substr(t.offset, t.size);
    }

    // Gives the last record (a copy of) the text, replacing its earlier one.
    void attach_to_last(std::string_view text);

    // Gives (a copy of) the text to every record that has none yet. The records are not
    // touched: the text goes to the span of them that may have none, and texture_of looks
    // there. A record of such a span is never given a text of its own later: only the last
    // record gets one, while its triangle is open, and a span ends with the last record
    // only once no triangle is open.
    void attach_to_untextured(std::string_view text);

    // Releases the records and texts of the closed groups and the open one.
    void clear();

  private:
    // A text of the group, in text_bytes_.
    struct stored_text {
        std::size_t offset;
        std::size_t size;
        bool shared;  // given to several records, or to one that may not replace it
    };

    // Records [begin, end) that have no text of their own carry ref.
    struct untextured_span {
        std::int64_t begin;
        std::int64_t end;
        texture_ref ref;
    };

    // The first span that ends after record i.
    std::vector<untextured_span>::const_iterator first_span_after(std::int64_t i) const {
        return std::upper_bound(
            spans_.begin(), spans_.end(), i,
            [](std::int64_t at, const untextured_span& span) { return at < span.end; });
    }

    struct large_chunk {
        explicit large_chunk(triangle_rec* r) : records(r) {}
        large_chunk(large_chunk&& other) noexcept : records(other.records) {
            other.records = nullptr;
        }
        large_chunk& operator=(large_chunk&&) = delete;
        ~large_chunk();
        triangle_rec* records;
    };

    // Moves next_ and chunk_end_ to the next chunk, allocating it when needed.
    void next_chunk();
    // Hands the supply's ready chunks back: a big group has closed.
    void release_supply();
    // Asks the supply for the chunk after this one: half of this one is filled.
    void want_chunk();

    std::unique_ptr<triangle_rec[]> first_;
    std::vector<large_chunk> large_;
    std::vector<stored_text> texts_;
    std::string text_bytes_;                // the texts one after the other: no allocation for each
    std::vector<coordinate_word> doubles_;  // coordinates that are no decimal words
    std::vector<untextured_span> spans_;    // in the order of the records, apart
    std::int64_t count_ = 0;
    triangle_rec* last_ = nullptr;        // the newest record
    triangle_rec* next_ = nullptr;        // where the next record goes
    triangle_rec* chunk_end_ = nullptr;   // the end of next_'s chunk
    triangle_rec* chunk_half_ = nullptr;  // where the supply is asked for the next one
    // Every record below this index carries a text.
    std::int64_t first_untextured_ = 0;
    std::int64_t sealed_ = 0;  // records of the closed groups
    chunk_supply* supply_ = nullptr;
};

}  // namespace trelquin
