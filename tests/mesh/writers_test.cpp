// The bytes of each format for small inputs, worked out by hand: the STL header, count,
// normals and floats; the OBJ lines with welded vertices and materials; the PLY header, its
// vertices with and without colours, and the vertex that may not come first.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "mesh/binary_fields.hpp"
#include "mesh/convert.hpp"
#include "mesh/obj_writer.hpp"
#include "mesh/ply_writer.hpp"
#include "mesh/stl_writer.hpp"
#include "mesh_support.hpp"

namespace {

using namespace trelquin::mesh;
using mesh_support::u32;

// Comparing bit patterns keeps 0.0 and -0.0 apart, which == on floats would treat as equal.
std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(BinaryFields, IntegersGoOutLowByteFirst) {
    char b[6];
    put_u32(b, 0x01020304);
    put_u16(b + 4, 0x0A0B);
    EXPECT_EQ(std::string(b, 6), std::string("\x04\x03\x02\x01\x0B\x0A", 6));
}

TEST(BinaryFields, AFloatIsTheDoubleRoundedToNearest) {
    const double largest = std::numeric_limits<float>::max();
    // The largest float is 2^128 - 2^104, so adding 2^103 lands exactly midway to 2^128. A double
    // holds that sum exactly, which makes it the first value that must become infinity; the double
    // just below it must still give the largest float.
    const double halfway = largest + 0x1p103;
    struct float_case {
        double v;
        std::uint32_t bits;
    };
    // Near 0.5 floats are 2^-24 apart, so 2^-25 is exactly half a step. 1e-45 is about 0.71 of the
    // smallest subnormal, 2^-149, and rounds up to it; 1e-50 rounds to zero but keeps its sign.
    const float_case cases[] = {
        {0.1, 0x3DCCCCCD},
        {-0.0, 0x80000000},
        {0.5 + 0x1p-25, 0x3F000000},      // a tie goes to the even float
        {0.5 + 3 * 0x1p-25, 0x3F000002},  // and here upwards, to the even one
        {1e-45, 0x00000001},              // the smallest float below normal
        {1e-50, 0x00000000},
        {-1e-50, 0x80000000},
        {largest, 0x7F7FFFFF},
        {std::nextafter(halfway, 0.0), 0x7F7FFFFF},
        {halfway, 0x7F800000},
        {1e39, 0x7F800000},
        {-1e300, 0xFF800000},
        {-std::numeric_limits<double>::infinity(), 0xFF800000},
    };
    for (const float_case& c : cases)
        EXPECT_EQ(bits(to_float32(c.v)), c.bits) << c.v;
    // For NaN only the class and the sign are checked, so the payload bits are free to differ.
    EXPECT_TRUE(std::isnan(to_float32(std::nan(""))));
    EXPECT_TRUE(std::signbit(to_float32(-std::nan(""))));
}

TEST(StlWriter, TheNormalFollowsTheCornerOrder) {
    EXPECT_EQ(corner_normal({0, 0, 0, 1, 0, 0, 0, 1, 0}), (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(corner_normal({0, 0, 0, 0, 1, 0, 1, 0, 0}), (std::array<float, 3>{0, 0, -1}));
    // The edges from the first corner are (0,0,3) and (0,4,0); their cross product is (-12,0,0),
    // which divided by its length 12 gives -1.
    EXPECT_EQ(corner_normal({0, 0, 0, 0, 0, 3, 0, 4, 0}), (std::array<float, 3>{-1, 0, 0}));
    // Two equal corners make one edge zero, so the cross product has no direction and the normal
    // must be all zeros, not NaN from 0/0.
    EXPECT_EQ(corner_normal({1, 1, 1, 1, 1, 1, 2, 2, 2}), (std::array<float, 3>{0, 0, 0}));
    const float inf = std::numeric_limits<float>::infinity();
    // With an infinite edge the cross product holds infinity and NaN and cannot be scaled to
    // length 1, so zeros are expected here too.
    EXPECT_EQ(corner_normal({0, 0, 0, inf, 0, 0, 0, 1, 0}), (std::array<float, 3>{0, 0, 0}));
}

// Runs the whole conversion with a fresh texture table. The output goes through the writer's sink
// into the caller's scratch file, and the tests look for it there.
std::string converted(mesh_writer& writer, const std::string& raw) {
    mesh_support::text_source source(raw, 5);
    texture_table textures;
    convert_lines(source, &writer, textures);
    return {};
}

TEST(StlWriter, HeaderCountAndFiftyBytesATriangle) {
    mesh_support::scratch_file file;
    byte_sink sink(file.handle);
    stl_writer writer(sink);
    // The texture line adds nothing to an STL file, so the count is 2 and the size is 80 + 4 + 2 *
    // 50 = 184 bytes. The lines end in CR LF to show that the CR does not disturb the last number.
    converted(writer, "0 0 0 1 0 0 0 1 0\r\ntexture\r\n0 0 0 0 2 0 2 0 0\r\n");
    std::string header = "binary STL written by trelquin-mesh";
    header += std::string(80 - header.size(), ' ');
    const std::string zero = u32(0), one = u32(0x3F800000), minus_one = u32(0xBF800000),
                      two = u32(0x40000000), attribute(2, '\0');
    const std::string expected =
        header + u32(2) +                                                         //
        zero + zero + one +                                                       // normal
        zero + zero + zero + one + zero + zero + zero + one + zero + attribute +  //
        zero + zero + minus_one +                                                 // normal
        zero + zero + zero + zero + two + zero + two + zero + zero + attribute;
    // The sink is still open here, so the conversion itself must already have delivered every
    // byte, including the count that stands before the triangles.
    EXPECT_EQ(file.bytes(), expected);
}

// "1.0 0 0" equals "1 0 0" as a number but not as text, so it becomes a vertex of its own, number
// 4. T_Wood has no triangle before the pigment returns, so no usemtl line may appear for it.
const std::string obj_input =
    "1 0 0 0 1 0 0 0 1\n"
    "pigment { color rgb <1, 0.5, 0> } \n"
    "0 1 0 1 0 0 0 0 1\n"
    "1.0 0 0 0 1 0 0 0 1\n"
    "T_Wood\n"
    "pigment { color rgb <1, 0.5, 0> } \n"
    "2 2 2 0 0 1 1 0 0\n";

// The first triangle comes before any texture and is written without a material; mtllib waits
// until the first usemtl needs it.
TEST(ObjWriter, VerticesWeldedByTextAndAMaterialWhereTheTextureChanges) {
    mesh_support::scratch_file file;
    byte_sink sink(file.handle);
    obj_writer writer(sink, "scene.mtl");
    converted(writer, obj_input);
    EXPECT_TRUE(writer.names_materials());
    EXPECT_EQ(file.bytes(),
              "# Wavefront OBJ written by trelquin-mesh\n"
              "v 1 0 0\n"
              "v 0 1 0\n"
              "v 0 0 1\n"
              "f 1 2 3\n"
              "mtllib scene.mtl\n"
              "usemtl texture_1\n"
              "f 2 1 3\n"
              "v 1.0 0 0\n"
              "f 4 2 3\n"
              "v 2 2 2\n"
              "f 5 3 1\n");
}

TEST(ObjWriter, WithoutAMaterialFileTheMaterialsAreStillNamed) {
    mesh_support::scratch_file file;
    byte_sink sink(file.handle);
    obj_writer writer(sink, "");
    // The second triangle repeats all three corner texts, so welding carries across the texture
    // change and only a usemtl and a face line are added.
    converted(writer, "T_A\n1 0 0 0 1 0 0 0 1\nT_B\n1 0 0 0 1 0 0 0 1\n");
    EXPECT_EQ(file.bytes(),
              "# Wavefront OBJ written by trelquin-mesh\n"
              "v 1 0 0\n"
              "v 0 1 0\n"
              "v 0 0 1\n"
              "usemtl texture_1\n"
              "f 1 2 3\n"
              "usemtl texture_2\n"
              "f 1 2 3\n");
}

// Names count from 1 in the order of adding. T_Wood gives no colour and so gets no Kd line, and
// the trailing blank of the first text is kept.
TEST(ObjWriter, TheMaterialFileKeepsEachTextWithItsColour) {
    texture_table textures;
    textures.add("pigment { color rgb <1, 0.5, 0> } ");
    textures.add("T_Wood");
    textures.add("pigment { color red 0.25 }");
    mesh_support::scratch_file file;
    byte_sink sink(file.handle);
    write_materials(sink, textures);
    EXPECT_EQ(file.bytes(),
              "# Materials written by trelquin-mesh: one for each distinct texture text, which\n"
              "# stands above it as a comment.\n"
              "\n"
              "# pigment { color rgb <1, 0.5, 0> } \n"
              "newmtl texture_1\n"
              "Kd 1 0.5 0\n"
              "\n"
              "# T_Wood\n"
              "newmtl texture_2\n"
              "\n"
              "# pigment { color red 0.25 }\n"
              "newmtl texture_3\n"
              "Kd 0.25 0 0\n");
}

// Piece by piece: GCC 12 takes a literal plus a string for an overlap (-Wrestrict).
std::string ply_header(int vertices, int faces, bool coloured) {
    std::string h = "ply\nformat binary_little_endian 1.0\ncomment written by trelquin-mesh\n";
    h += "element vertex ";
    h += std::to_string(vertices);
    h += "\nproperty float x\nproperty float y\nproperty float z\n";
    // The colour properties follow x, y and z because each coloured vertex is stored as twelve
    // float bytes and then three colour bytes.
    if (coloured) h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    h += "element face ";
    h += std::to_string(faces);
    h += "\nproperty list uchar int vertex_indices\nend_header\n";
    return h;
}

// The writer gets a second file for the faces, but only the main one is returned, so the faces
// must have reached it after the vertices.
std::string ply_of(const std::string& raw) {
    mesh_support::scratch_file file, faces;
    byte_sink sink(file.handle);
    ply_writer writer(sink, faces.handle);
    converted(writer, raw);
    return file.bytes();
}

const std::string f0 = u32(0), f1 = u32(0x3F800000);

// One face record is 13 bytes: the list length 3 as a single byte, then three 32-bit indices, as
// the header's list property declares.
std::string face(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::string f = "\x03";
    f += u32(a);
    f += u32(b);
    f += u32(c);
    return f;
}

// T_Wood yields no colour, so the header has no colour properties. In the second triangle only 1 1
// 0 is new and becomes index 3.
TEST(PlyWriter, WeldedVerticesThenFaces) {
    EXPECT_EQ(ply_of("0 0 0 1 0 0 0 1 0\nT_Wood\n1 0 0 1 1 0 0 1 0\n"),
              ply_header(4, 2, false) +                         //
                  f0 + f0 + f0 + f1 + f0 + f0 + f0 + f1 + f0 +  // the first three
                  f1 + f1 + f0 +                                // the fourth
                  face(0, 1, 2) + face(1, 3, 2));
}

TEST(PlyWriter, ColouredCornersAreVerticesOfTheirOwn) {
    // 0.5 * 255 is 127.5 and becomes 128, or 0x80. Orange's zero blue byte is appended separately
    // below, since a string built from a literal stops at the first zero byte.
    const std::string white = "\xFF\xFF\xFF", orange = "\xFF\x80";  // 0.5 * 255 rounds up
    EXPECT_EQ(ply_of("0 0 0 1 0 0 0 1 0\npigment { color rgb <1, 0.5, 0> }\n"
                     "1 0 0 1 1 0 0 1 0\n"),
              ply_header(6, 2, true) +                           //
                  f0 + f0 + f0 + white + f1 + f0 + f0 + white +  //
                  f0 + f1 + f0 + white +                         //
                  f1 + f0 + f0 + orange + '\0' + f1 + f1 + f0 + orange + '\0' + f0 + f1 + f0 +
                  orange + '\0' +  //
                  face(0, 1, 2) + face(3, 4, 5));
}

// Trading vertices 0 and 1 means renaming both indices in every face: (0,1,2) becomes (1,0,2), and
// the second triangle's (2,0,3) becomes (2,1,3).
TEST(PlyWriter, NoLineFeedComesFirstAfterTheHeader) {
    // -0.04 as a float is BD 23 D7 0A: its first byte, a line feed, would come first.
    EXPECT_EQ(ply_of("-0.04 0 0 1 0 0 0 1 0\n0 1 0 -0.04 0 0 0 0 1\n"),
              ply_header(4, 2, false) +                       //
                  f1 + f0 + f0 + u32(0xBD23D70A) + f0 + f0 +  // vertices 0 and 1 trade
                  f0 + f1 + f0 + f0 + f0 + f1 +               //
                  face(1, 0, 2) + face(2, 1, 3));
    // Values outside 0 to 1 are clamped, so -1 gives 0 and 2 gives 255.
    EXPECT_EQ(colour_bytes({0.5, -1, 2}), (std::array<unsigned char, 3>{128, 0, 255}));
    // NaN gives 0, and 0.998 * 255 = 254.49 rounds down to 254.
    EXPECT_EQ(colour_bytes({std::nan(""), 0.2, 0.998}), (std::array<unsigned char, 3>{0, 51, 254}));
}

}  // namespace
