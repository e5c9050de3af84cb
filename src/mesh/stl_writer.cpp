/*
 * Writes every triangle straight to the sink and keeps nothing but their number. The constructor
 * puts 84 bytes with a count of zero, and finish() overwrites that count at offset 80 of the file,
 * so the header must be the first thing in it. Normals come from the corners after rounding to
 * floats, and so agree with the corners written.
 */
#include "mesh/stl_writer.hpp"

#include <cmath>
#include <cstring>

#include "mesh/binary_fields.hpp"
#include "mesh/failure.hpp"
#include "platform/platform.hpp"

namespace trelquin::mesh {

std::array<float, 3> corner_normal(const std::array<float, 9>& c) {
    // Widening to double before subtracting keeps finite floats from overflowing in the products
    // and squares. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
    const double ux = double{c[3]} - c[0], uy = double{c[4]} - c[1], uz = double{c[5]} - c[2];
    const double vx = double{c[6]} - c[0], vy = double{c[7]} - c[1], vz = double{c[8]} - c[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Written as !(length > 0) so that a NaN length is caught too.
    if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0};
    return {static_cast<float>(nx / length), static_cast<float>(ny / length),
            static_cast<float>(nz / length)};
}

stl_writer::stl_writer(byte_sink& out) : out_(out) {
    // Not "solid" at the start, which readers take for the text form.
    char header[84] = "binary STL written by trelquin-mesh";
    std::memset(header + std::strlen(header), ' ', 80 - std::strlen(header));
    put_u32(header + 80, 0);
    out_.put(std::string_view(header, sizeof header));
}

void stl_writer::triangle(const raw_triangle& t, std::size_t, const texture_table&) {
    // Checked before counting, so the cast to 32 bits in finish() loses nothing.
    if (count_ == 0xFFFFFFFF) {
        failure f{failure::kind::too_large};
        f.detail = "more than 4294967295 triangles, which STL cannot count";
        throw f;
    }
    ++count_;
    std::array<float, 9> corners;
    for (std::size_t i = 0; i < 9; ++i)
        corners[i] = to_float32(t.values[i]);
    const std::array<float, 3> normal = corner_normal(corners);
    char* p = out_.room(50);
    for (float v : normal)
        p = put_f32(p, v);
    for (float v : corners)
        p = put_f32(p, v);
    put_u16(p, 0);
    out_.advance(50);
}

void stl_writer::finish(const texture_table&) {
    // The flush comes first, so that a header still waiting in the sink cannot land on top of the
    // real count.
    out_.flush();
    char count[4];
    put_u32(count, static_cast<std::uint32_t>(count_));
    if (const int error = platform::write_at(out_.handle(), 80, count, 4)) write_failed(error);
}

}  // namespace trelquin::mesh
