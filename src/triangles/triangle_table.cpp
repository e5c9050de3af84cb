#include "triangles/triangle_table.hpp"

namespace trelquin {

void triangle_group::append() {
    std::int64_t slot = count_ % chunk_records;
    std::size_t chunk = static_cast<std::size_t>(count_ / chunk_records);
    if (slot == 0 && chunk == chunks_.size())
        chunks_.push_back(std::make_unique_for_overwrite<triangle_rec[]>(chunk_records));
    last_ = &chunks_[chunk][slot];
    *last_ = triangle_rec{};
    ++count_;
}

void triangle_group::attach_to_last(std::string&& text) {
    triangle_rec& rec = back();
    if (rec.texture_text != no_texture && !texts_[rec.texture_text - 1].shared) {
        // The earlier text of this triangle is its alone: replace it in place.
        texts_[rec.texture_text - 1].text = std::move(text);
        return;
    }
    texts_.push_back(stored_text{std::move(text), false});
    rec.texture_text = texts_.size();
}

void triangle_group::attach_to_untextured(std::string&& text) {
    texture_ref ref = no_texture;
    for (std::int64_t i = first_untextured_; i < count_; ++i) {
        triangle_rec& rec = (*this)[i];
        if (rec.texture_text != no_texture) continue;
        if (ref == no_texture) {
            texts_.push_back(stored_text{std::move(text), true});
            ref = texts_.size();
        }
        rec.texture_text = ref;
    }
    first_untextured_ = count_;
}

void triangle_group::clear() {
    // The first chunk is kept for the next group: most groups are small, and this spares
    // an allocation per group. The others go back to the system.
    if (chunks_.size() > 1) chunks_.resize(1);
    texts_.clear();
    if (texts_.capacity() > 4096) texts_.shrink_to_fit();
    count_ = 0;
    last_ = nullptr;
    first_untextured_ = 0;
}

}  // namespace trelquin
