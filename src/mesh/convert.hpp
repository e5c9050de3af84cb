// One conversion: every line of the input read, its triangles handed to a writer with the
// texture each carries, and what the input held counted.
#pragma once

#include <cstddef>

#include "mesh/mesh_writer.hpp"
#include "mesh/raw_reader.hpp"
#include "mesh/summary.hpp"
#include "mesh/texture_table.hpp"

namespace trelquin::mesh {

// Reads `in` whole; `writer` (none for a summary alone) gets each triangle and then finish().
// A triangle carries the text of the last texture line before it, none before the first.
// Throws a failure for an input that cannot be read or does not convert.
summary convert_lines(byte_source& in, mesh_writer* writer, texture_table& textures,
                      std::size_t block_size = std::size_t{1} << 20);

}  // namespace trelquin::mesh
