#include "scan/triangle_table.hpp"

#include <new>
#include <utility>

#include "platform/platform.hpp"
#include "scan/chunk_supply.hpp"

namespace trelquin {

namespace {

// Room in v for one element more, so that a push_back after it cannot fail. The capacity
// grows by half at least, geometrically as push_back's own: grown by one at a time, it would
// copy every element already there for each new one, and n of them would take time n squared.
template <typename V>
void make_room_for_one(V& v) {
    if (v.size() == v.capacity()) v.reserve(v.size() + v.size() / 2 + 8);
}

}  // namespace

triangle_group::triangle_group() = default;
triangle_group::~triangle_group() = default;

triangle_group::triangle_group(triangle_group&& other) noexcept : triangle_group() {
    swap(other);
}

triangle_group::large_chunk::~large_chunk() {
    // Null for an element moved from when large_ regrows, since the move takes the chunk over.
    platform::free_large(records);
}

void triangle_group::next_chunk() {
    if (count_ == 0) {
        if (!first_) first_ = std::make_unique_for_overwrite<triangle_rec[]>(first_chunk_records);
        next_ = first_.get();
        chunk_end_ = next_ + first_chunk_records;
        return;
    }
    make_room_for_one(large_);  // before the chunk, which then cannot leak
    void* memory = supply_ != nullptr ? supply_->take() : nullptr;
    if (memory == nullptr) memory = platform::allocate_large(large_chunk_bytes);
    if (memory == nullptr) throw std::bad_alloc();
    large_.emplace_back(static_cast<triangle_rec*>(memory));
    next_ = large_.back().records;
    chunk_end_ = next_ + large_chunk_records;
    chunk_half_ = supply_ != nullptr ? next_ + large_chunk_records / 2 : nullptr;
}

void triangle_group::release_supply() {
    supply_->release();
}

void triangle_group::want_chunk() {
    // A swap brings chunk_half_ along but not the supply, so a group without one can get here.
    if (supply_ != nullptr) supply_->want_one();
}

void triangle_group::swap(triangle_group& other) noexcept {
    using std::swap;
    swap(first_, other.first_);
    swap(large_, other.large_);
    swap(texts_, other.texts_);
    swap(text_bytes_, other.text_bytes_);
    swap(doubles_, other.doubles_);
    swap(spans_, other.spans_);
    swap(count_, other.count_);
    swap(last_, other.last_);
    swap(next_, other.next_);
    swap(chunk_end_, other.chunk_end_);
    swap(chunk_half_, other.chunk_half_);
    swap(first_untextured_, other.first_untextured_);
    swap(sealed_, other.sealed_);
}

void triangle_group::attach_to_last(std::string_view text) {
    triangle_rec& rec = back();
    const stored_text stored{text_bytes_.size(), text.size(), false};
    text_bytes_.append(text);
    if (rec.texture_text != no_texture && !texts_[rec.texture_text - 1].shared) {
        // The earlier text of this triangle is its alone: the new one takes its handle.
        texts_[rec.texture_text - 1] = stored;
        return;
    }
    texts_.push_back(stored);
    rec.texture_text = texts_.size();
}

void triangle_group::attach_to_untextured(std::string_view text) {
    if (first_untextured_ == count_) return;
    // Room for the handle and the span before the text: a failure leaves none of the three.
    make_room_for_one(spans_);
    make_room_for_one(texts_);
    const stored_text stored{text_bytes_.size(), text.size(), true};
    text_bytes_.append(text);
    texts_.push_back(stored);
    spans_.push_back(untextured_span{first_untextured_, count_, texts_.size()});
    first_untextured_ = count_;
}

void triangle_group::clear() {
    // The first chunk is kept for the next group: most groups are small, and this spares
    // an allocation per group. The others go back to the system.
    large_.clear();
    large_.shrink_to_fit();
    texts_.clear();
    if (texts_.capacity() > 4096) texts_.shrink_to_fit();
    text_bytes_.clear();
    if (text_bytes_.capacity() > (std::size_t{1} << 20)) text_bytes_.shrink_to_fit();
    doubles_.clear();
    if (doubles_.capacity() > 4096) doubles_.shrink_to_fit();
    spans_.clear();
    if (spans_.capacity() > 4096) spans_.shrink_to_fit();
    count_ = 0;
    last_ = next_ = chunk_end_ = chunk_half_ = nullptr;
    first_untextured_ = 0;
    sealed_ = 0;
}

}  // namespace trelquin
