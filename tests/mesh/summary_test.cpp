// What --summary counts, on a small input worked out by hand.
#include <string>

#include <gtest/gtest.h>

#include "mesh/convert.hpp"
#include "mesh/summary.hpp"
#include "mesh_support.hpp"

namespace {

using namespace trelquin::mesh;

TEST(Summary, CountsTrianglesTexturesAndTheLinesOfNeither) {
    const std::string raw =
        "0 0 0 1 0 0 0 1 0\r\n"  // a triangle of area 1/2
        "T_A\r\n"                //
        "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 -0.000000 0 0\r\n"  // origin
        "1 1 1 1 1 1 5 5 5\r\n"               // two equal corners
        "  \r\n"                              // neither
        "T_B\r\n"                             //
        "T_A\r\n"                             // not a new text
        "0 0 0 1 1 1 2 2 2\r\n"               // corners on one line
        "\t\r\n"                              // neither
        "1e300 0 0 0 1e300 0 0 0 1e300\r\n";  // an area beyond the double range, not zero
    mesh_support::text_source source(raw);
    texture_table textures;
    const summary s = convert_lines(source, nullptr, textures);
    EXPECT_EQ(s.text(),
              "triangles: 5\n"
              "distinct texture texts: 2\n"
              "triangles of zero area: 3\n"
              "triangles with every corner at the origin: 1\n"
              "lines neither triangle nor texture: 2\n");
}

}  // namespace
