// What an input held, for --summary.
#pragma once

#include <cstdint>
#include <string>

#include "mesh/raw_reader.hpp"

namespace trelquin::mesh {

// Whether the triangle has no area: (b - a) x (c - a), in doubles, is the zero vector.
bool zero_area(const raw_triangle& t);

// Whether all nine coordinates are 0 (or -0), which is what corners written as names become.
bool at_origin(const raw_triangle& t);

struct summary {
    std::uint64_t triangles = 0;
    std::uint64_t zero_area = 0;
    std::uint64_t at_origin = 0;
    std::uint64_t blank_lines = 0;
    std::uint64_t distinct_textures = 0;

    void count(const raw_triangle& t);

    // One line for each count, "name: count".
    std::string text() const;
};

}  // namespace trelquin::mesh
