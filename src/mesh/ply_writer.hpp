// PLY, binary little-endian: the header, a vertex element of three floats for each distinct
// vertex, then a face element of three int indices for each triangle. Where a triangle's
// texture has a plain colour, the colour goes to its corners: the vertex element then has red,
// green and blue bytes too (white for corners of triangles without a colour), and a vertex is
// a distinct coordinate text of one colour (weld.hpp), so that each colour keeps its own
// corners where two meet. Colours on the vertices are what every reader takes; colours on the
// faces some readers drop and others cannot read at all.
//
// The header needs both counts: the faces wait in a scratch file and the vertices in memory
// (16 bytes each besides the weld table's) until the end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mesh/byte_sink.hpp"
#include "mesh/mesh_writer.hpp"
#include "mesh/weld.hpp"

namespace trelquin::mesh {

// The bytes of a colour: each component clamped to [0, 1], times 255, rounded to nearest; a
// NaN component gives 0.
std::array<unsigned char, 3> colour_bytes(const colour& c);

class ply_writer final : public mesh_writer {
  public:
    // `faces`: a scratch file, open for reading and writing.
    ply_writer(byte_sink& out, int faces);
    void triangle(const raw_triangle& t, std::size_t texture, const texture_table&) override;
    void finish(const texture_table&) override;

  private:
    static constexpr std::size_t face_record = 12;  // three indices

    byte_sink& out_;
    int faces_handle_;
    byte_sink faces_;
    weld_table vertices_;
    std::vector<float> coordinates_;
    std::vector<std::array<unsigned char, 4>> vertex_colours_;  // red, green, blue, coloured
    std::vector<std::optional<std::array<unsigned char, 3>>> colours_;  // by texture number
    std::string key_;
    std::uint64_t face_count_ = 0;
    bool coloured_ = false;  // a vertex has a colour
};

}  // namespace trelquin::mesh
