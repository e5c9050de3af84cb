/*
 * Gives each distinct key an index, using a hash table with linear probing. add() looks for the
 * key and, when it is new, has store() append its length and bytes to the last chunk; starts_
 * leads from an index to that place, where key() reads them back for comparison. Chunks are not
 * moved once allocated, so views from key() outlast later additions.
 */
#include "mesh/weld.hpp"

#include <cstring>

#include "mesh/failure.hpp"
#include "number/bytes.hpp"

namespace trelquin::mesh {

namespace {

std::uint64_t hash_of(std::string_view key) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15;
    // The length goes into the hash because the tail is padded with zero bits, which alone would
    // not tell a key from one with zero bytes added.
    std::uint64_t h = key.size() * k;
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        h = (h ^ load_little_64(key.data() + i)) * k;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    for (std::size_t j = 0; i + j < key.size(); ++j)
        tail |= std::uint64_t{static_cast<unsigned char>(key[i + j])} << (8 * j);
    h = (h ^ tail) * k;
    h ^= h >> 32;
    h *= k;
    return h ^ (h >> 29);
}

std::size_t length_bytes(std::size_t n) {
    std::size_t bytes = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++bytes;
    }
    return bytes;
}

}  // namespace

std::string_view weld_table::key(std::uint32_t index) const {
    const std::uint64_t start = starts_[index];
    // The bits from chunk_bits up are the chunk and those below the offset: 0x300005 is chunk 3,
    // offset 5.
    const char* p = chunks_[start >> chunk_bits].get() + (start & ((1u << chunk_bits) - 1));
    std::size_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        // Seven bits of the length a byte, lowest first, the top bit set on all but the last: 0xAC
        // 0x02 is 44 + 2 * 128 = 300.
        n |= std::size_t{b & 0x7Fu} << shift;
        if (b < 0x80) break;
    }
    return std::string_view(p, n);
}

std::uint64_t weld_table::store(std::string_view key) {
    const std::size_t need = length_bytes(key.size()) + key.size();
    constexpr std::size_t chunk_size = std::size_t{1} << chunk_bits;
    // A key never spans two chunks, so that key() can return a single view; the rest of the old
    // chunk stays unused.
    if (chunk_used_ + need > chunk_size || chunks_.empty()) {
        // A key longer than a chunk gets a chunk of its own, of its size.
        chunks_.push_back(std::make_unique<char[]>(need > chunk_size ? need : chunk_size));
        chunk_used_ = 0;
    }
    const std::uint64_t start = (std::uint64_t{chunks_.size() - 1} << chunk_bits) | chunk_used_;
    char* p = chunks_.back().get() + chunk_used_;
    std::size_t n = key.size();
    while (n >= 0x80) {
        *p++ = static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
    }
    *p++ = static_cast<char>(n);
    std::memcpy(p, key.data(), key.size());
    chunk_used_ += need;
    if (chunk_used_ > chunk_size) chunk_used_ = chunk_size;  // an oversized chunk is full
    return start;
}

void weld_table::grow() {
    // The size stays a power of two, which the mask relies on.
    std::vector<std::uint64_t> bigger(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    for (const std::uint64_t slot : slots_) {
        if (slot == 0) continue;
        // The slot holds the upper half of the hash, so moving it needs no look at the key, and
        // since all keys differ, the first empty slot will do.
        std::size_t at = static_cast<std::size_t>(slot >> 32) & mask;
        while (bigger[at] != 0)
            at = (at + 1) & mask;
        bigger[at] = slot;
    }
    slots_.swap(bigger);
}

weld_table::found weld_table::add(std::string_view key) {
    // At least half the slots stay empty, so each probe ends: with 1024 slots, 512 keys fit and
    // the next call doubles the table.
    if (2 * (starts_.size() + 1) > slots_.size()) grow();
    const std::uint64_t h = hash_of(key) >> 32;
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(h) & mask;
    for (;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (slot == 0) break;
        // Equal hash halves only spare most comparisons; the bytes decide, so a collision does not
        // weld two vertices.
        if ((slot >> 32) == h) {
            const auto index = static_cast<std::uint32_t>(slot) - 1;
            if (this->key(index) == key) return {index, false};
        }
    }
    if (starts_.size() >= max_vertices) {
        failure f{failure::kind::too_large};
        f.detail = "more than 2147483646 distinct vertices";
        throw f;
    }
    const auto index = static_cast<std::uint32_t>(starts_.size());
    starts_.push_back(store(key));
    // Index plus one keeps a used slot from being 0, the mark of an empty one; max_vertices keeps
    // the sum within the lower 32 bits.
    slots_[at] = (h << 32) | (std::uint64_t{index} + 1);
    return {index, true};
}

}  // namespace trelquin::mesh
