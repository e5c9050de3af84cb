/*
 * Tallies triangles and prints the totals; count() updates three of the fields, while blank_lines
 * and distinct_textures are left to the caller.
 */
#include "mesh/summary.hpp"

namespace trelquin::mesh {

bool zero_area(const raw_triangle& t) {
    const auto& v = t.values;
    const double ux = v[3] - v[0], uy = v[4] - v[1], uz = v[5] - v[2];
    const double wx = v[6] - v[0], wy = v[7] - v[1], wz = v[8] - v[2];
    // The comparison is exact, and a NaN in a component makes it false, so such a triangle is not
    // counted.
    return uy * wz - uz * wy == 0 && uz * wx - ux * wz == 0 && ux * wy - uy * wx == 0;
}

bool at_origin(const raw_triangle& t) {
    for (double v : t.values)
        if (v != 0) return false;
    return true;
}

void summary::count(const raw_triangle& t) {
    ++triangles;
    // The mesh:: is needed because the member of the same name hides the function. A triangle at
    // the origin adds to both counts.
    if (mesh::zero_area(t)) ++zero_area;
    if (mesh::at_origin(t)) ++at_origin;
}

std::string summary::text() const {
    return "triangles: " + std::to_string(triangles) +
           "\ndistinct texture texts: " + std::to_string(distinct_textures) +
           "\ntriangles of zero area: " + std::to_string(zero_area) +
           "\ntriangles with every corner at the origin: " + std::to_string(at_origin) +
           "\nlines neither triangle nor texture: " + std::to_string(blank_lines) + "\n";
}

}  // namespace trelquin::mesh
