// Multi-byte loads and stores in little-endian order, whatever the machine's order: the fast
// paths look at eight text bytes as one word, the first byte lowest, and records keep their
// slots in this order, so that the same bytes give the same results everywhere.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

namespace trelquin {

namespace detail {
// The byte swap, spelled out so that both orders' paths compile and are tested everywhere.
constexpr std::uint64_t swap_bytes(std::uint64_t x) {
    x = ((x & 0x00FF00FF00FF00FF) << 8) | ((x >> 8) & 0x00FF00FF00FF00FF);
    x = ((x & 0x0000FFFF0000FFFF) << 16) | ((x >> 16) & 0x0000FFFF0000FFFF);
    return (x << 32) | (x >> 32);
}

// A native load turned into little-endian order on a machine of the order `order`.
template <std::endian order>
inline std::uint64_t load_little_64_as(const void* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (order == std::endian::big) w = swap_bytes(w);
    return w;
}

template <std::endian order>
inline void store_little_64_as(void* p, std::uint64_t w) {
    if constexpr (order == std::endian::big) w = swap_bytes(w);
    std::memcpy(p, &w, 8);
}
}  // namespace detail

// Eight bytes at p as one word, the byte at p lowest.
inline std::uint64_t load_little_64(const void* p) {
    return detail::load_little_64_as<std::endian::native>(p);
}

// Stores the word's eight bytes at p, its lowest byte first.
inline void store_little_64(void* p, std::uint64_t w) {
    detail::store_little_64_as<std::endian::native>(p, w);
}

// Stores the lowest n bytes of the word at p, lowest first (n at most 8).
inline void store_little_bytes(void* p, std::uint64_t w, std::size_t n) {
    unsigned char bytes[8];
    store_little_64(bytes, w);
    std::memcpy(p, bytes, n);
}

}  // namespace trelquin
