// Welding: corners whose coordinate texts are the same, byte for byte, become one vertex.
// A vertex is known by its key, the three texts of its x, y and z with one space between.
//
// Memory for each distinct vertex: its key and a byte or two of length, 8 bytes of where the
// key is, and 16 to 32 bytes of the hash table (8 bytes a slot, at most half of them used; 48
// while the table doubles). Keys of "%f" texts near the origin take about 27 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trelquin::mesh {

// The key of a vertex at x, y and z, written to `key`.
inline void vertex_key(std::string& key, std::string_view x, std::string_view y,
                       std::string_view z) {
    key.assign(x);
    key += ' ';
    key += y;
    key += ' ';
    key += z;
}

class weld_table {
  public:
    // The most vertices: the indices of every format written stay below 2^31.
    static constexpr std::uint32_t max_vertices = 0x7FFFFFFE;

    struct found {
        std::uint32_t index;  // from 0, in the order the vertices first came
        bool fresh;           // the key was new
    };

    // Throws a too_large failure past max_vertices.
    found add(std::string_view key);

    std::uint32_t size() const { return static_cast<std::uint32_t>(starts_.size()); }
    std::string_view key(std::uint32_t index) const;

  private:
    static constexpr unsigned chunk_bits = 20;

    void grow();
    std::uint64_t store(std::string_view key);

    std::vector<std::uint64_t> slots_;   // hash's upper half << 32 | index + 1; 0: empty
    std::vector<std::uint64_t> starts_;  // chunk << chunk_bits | offset of each key's length
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunk_used_ = std::size_t{1} << chunk_bits;  // of the last chunk
};

}  // namespace trelquin::mesh
