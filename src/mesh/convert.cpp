/*
 * Drives a conversion: pulls lines from the reader, counts them, and hands each triangle on with
 * the number of the texture in force.
 */
#include "mesh/convert.hpp"

namespace trelquin::mesh {

summary convert_lines(byte_source& in, mesh_writer* writer, texture_table& textures,
                      std::size_t block_size) {
    summary counts;
    raw_reader reader(in, block_size);
    raw_line line;
    std::size_t texture = no_texture;
    while (reader.next(line)) {
        switch (line.what) {
            case raw_line::kind::triangle:
                counts.count(line.triangle);
                if (writer != nullptr) writer->triangle(line.triangle, texture, textures);
                break;
            case raw_line::kind::texture:
                // Stays in force for the triangles that follow, until the next texture line.
                texture = textures.add(line.text);
                break;
            case raw_line::kind::blank:
                ++counts.blank_lines;
                break;
        }
    }
    counts.distinct_textures = textures.size();
    // Reached only when the whole input was read; a thrown failure skips it, leaving the output
    // unfinished.
    if (writer != nullptr) writer->finish(textures);
    return counts;
}

}  // namespace trelquin::mesh
