// What every writer of a format takes: the triangles in the order they come, then the end.
#pragma once

#include <cstddef>

#include "mesh/raw_reader.hpp"
#include "mesh/texture_table.hpp"

namespace trelquin::mesh {

inline constexpr std::size_t no_texture = static_cast<std::size_t>(-1);

class mesh_writer {
  public:
    virtual ~mesh_writer() = default;
    // A triangle carrying the texture of that number in `textures`, or no_texture.
    virtual void triangle(const raw_triangle& t, std::size_t texture,
                          const texture_table& textures) = 0;
    // The input is read: the rest of the file goes out, up to its last byte.
    virtual void finish(const texture_table& textures) = 0;
};

}  // namespace trelquin::mesh
