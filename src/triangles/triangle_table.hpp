// The triangles of the current top-level group, and the texture texts attached to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "triangles/coordinate_word.hpp"

namespace trelquin {

// A texture text of the group: 0 for none, otherwise a handle into the group's text table.
// One text reaching many records (a texture after a mesh's triangles) is stored once.
using texture_ref = std::uint64_t;
inline constexpr texture_ref no_texture = 0;

// One triangle: the three corners vertex-major (corner v, component k at 3 * v + k), and
// its texture text. A record starts zeroed: a coordinate the input never supplied is 0.0.
struct triangle_rec {
    coordinate_word coords[9];
    texture_ref texture_text;
};

// The records live in fixed-size chunks, so that growing the group never moves or copies
// a record and a group of millions of triangles costs its records and little more.
class triangle_group {
public:
    static constexpr std::int64_t chunk_records = 4096;

    std::int64_t size() const { return count_; }
    bool exists() const { return count_ != 0; }

    triangle_rec& operator[](std::int64_t i) {
        return chunks_[static_cast<std::size_t>(i / chunk_records)][i % chunk_records];
    }
    triangle_rec& back() { return *last_; }

    // Appends a zeroed record without text.
    void append();

    // The text behind a handle that is not no_texture.
    const std::string& text(texture_ref ref) const {
        return texts_[static_cast<std::size_t>(ref - 1)].text;
    }

    // Gives the last record the text, replacing (and releasing) its earlier one.
    void attach_to_last(std::string&& text);

    // Gives the text to every record that has none yet.
    void attach_to_untextured(std::string&& text);

    // Releases the records and texts; the group no longer exists.
    void clear();

private:
    struct stored_text {
        std::string text;
        bool shared;  // given to several records, or to one that may not replace it
    };

    std::vector<std::unique_ptr<triangle_rec[]>> chunks_;
    std::vector<stored_text> texts_;
    std::int64_t count_ = 0;
    triangle_rec* last_ = nullptr;  // the newest record; chunks never move
    // Every record below this index carries a text.
    std::int64_t first_untextured_ = 0;
};

}  // namespace trelquin
