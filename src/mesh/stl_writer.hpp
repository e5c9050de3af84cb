// Binary STL: an 80-byte header, the triangle count, then 50 bytes a triangle (its normal, its
// three corners as little-endian floats, two bytes of zero). Written as the triangles come, in
// constant memory; the count is put into place at the end.
#pragma once

#include <array>
#include <cstdint>

#include "mesh/byte_sink.hpp"
#include "mesh/mesh_writer.hpp"

namespace trelquin::mesh {

// The unit normal of the corners a, b, c from their order, (b - a) x (c - a) scaled to length
// 1; all zero where that has no length or is not finite.
std::array<float, 3> corner_normal(const std::array<float, 9>& corners);

class stl_writer final : public mesh_writer {
  public:
    // The sink's file must take write_at (a file, not a pipe).
    explicit stl_writer(byte_sink& out);
    void triangle(const raw_triangle& t, std::size_t texture, const texture_table&) override;
    void finish(const texture_table&) override;

  private:
    byte_sink& out_;
    std::uint64_t count_ = 0;
};

}  // namespace trelquin::mesh
