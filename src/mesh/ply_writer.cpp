/*
 * Writes binary PLY, whose header states the vertex and face counts ahead of the data, so nothing
 * reaches the output before finish(). Until then triangle() keeps the distinct vertices in memory
 * and sends the corner indexes to a scratch file through a sink of its own. finish() then writes
 * the header, the vertices, and the faces read back from the scratch file. One renumbering is
 * applied to both vertices and faces and must stay the same for both.
 */
#include "mesh/ply_writer.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "mesh/binary_fields.hpp"
#include "mesh/failure.hpp"
#include "platform/platform.hpp"

namespace trelquin::mesh {

std::array<unsigned char, 3> colour_bytes(const colour& c) {
    std::array<unsigned char, 3> bytes{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Clamps to 0 through 1 before scaling, so the result fits a byte: 0.5 gives 127.5,
        // rounded to 128, and 2 gives 255.
        const double v = c[i] > 1 ? 1 : c[i] > 0 ? c[i] : 0;  // a NaN gives 0
        bytes[i] = static_cast<unsigned char>(std::lround(v * 255));
    }
    return bytes;
}

ply_writer::ply_writer(byte_sink& out, int faces)
    : out_(out), faces_handle_(faces), faces_(faces) {}

void ply_writer::triangle(const raw_triangle& t, std::size_t texture,
                          const texture_table& textures) {
    std::optional<std::array<unsigned char, 3>> colour;
    if (texture != no_texture) {
        // Catches up to the texture needed, converting each colour once. Several may be added
        // together, since texture lines can follow one another with no triangle between.
        while (colours_.size() <= texture) {
            const texture_entry& e = textures[colours_.size()];
            colours_.push_back(e.plain ? std::optional(colour_bytes(*e.plain)) : std::nullopt);
        }
        colour = colours_[texture];
    }
    // The colour ends the key after a zero byte, which no coordinate text holds.
    const std::array<unsigned char, 4> tag =
        colour ? std::array<unsigned char, 4>{(*colour)[0], (*colour)[1], (*colour)[2], 1}
               : std::array<unsigned char, 4>{255, 255, 255, 0};
    // A single coloured triangle gives every vertex colour fields; those without a colour are then
    // written white.
    if (colour) coloured_ = true;
    std::uint32_t corners[3];
    for (std::size_t c = 0; c < 3; ++c) {
        vertex_key(key_, t.words[3 * c], t.words[3 * c + 1], t.words[3 * c + 2]);
        key_ += '\0';
        key_.append(reinterpret_cast<const char*>(tag.data()), tag.size());
        const weld_table::found v = vertices_.add(key_);
        corners[c] = v.index;
        if (v.fresh) {
            for (std::size_t k = 0; k < 3; ++k)
                coordinates_.push_back(to_float32(t.values[3 * c + k]));
            vertex_colours_.push_back(tag);
        }
    }
    ++face_count_;
    char* p = faces_.room(face_record);
    for (std::uint32_t index : corners)
        p = put_u32(p, index);
    faces_.advance(face_record);
}

void ply_writer::finish(const texture_table&) {
    // Pushes the last gathered faces into the scratch file; reading it back below would miss them
    // otherwise.
    faces_.flush();
    if (face_count_ > 0x7FFFFFFF) {
        failure f{failure::kind::too_large};
        f.detail = "more than 2147483647 triangles";
        throw f;
    }
    std::string header =
        "ply\n"
        "format binary_little_endian 1.0\n"
        "comment written by trelquin-mesh\n"
        "element vertex " +
        std::to_string(vertices_.size()) +
        "\n"
        "property float x\n"
        "property float y\n"
        "property float z\n";
    if (coloured_) header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    header += "element face " + std::to_string(face_count_) +
              "\n"
              "property list uchar int vertex_indices\n"
              "end_header\n";
    out_.put(header);
    // A reader of note (assimp 5.2) drops a line feed byte that comes first after the header:
    // the vertex written first is one whose first byte is another (when there is one), and it
    // trades its number with vertex 0.
    const std::size_t count = vertex_colours_.size();
    std::uint32_t first = 0;
    // The fields are little-endian, so the low byte of x is the first byte written for a vertex.
    while (first < count && (std::bit_cast<std::uint32_t>(coordinates_[3 * first]) & 0xFF) == '\n')
        ++first;
    // With no vertices, or none that begins with another byte, the order stays as it was.
    if (first == count) first = 0;
    // Swaps two numbers and is its own inverse. With first = 2, 0 becomes 2, 2 becomes 0 and the
    // rest stay, so the same function finds the vertex for a place and the place for a corner's
    // index.
    const auto renumbered = [first](std::uint32_t i) {
        return i == 0 ? first : i == first ? 0 : i;
    };
    for (std::size_t at = 0; at < count; ++at) {
        const std::size_t i = renumbered(static_cast<std::uint32_t>(at));
        // Three 4-byte floats and three colour bytes make 15; without colours 12 are taken.
        char* p = out_.room(15);
        for (std::size_t k = 0; k < 3; ++k)
            p = put_f32(p, coordinates_[3 * i + k]);
        if (coloured_) std::memcpy(p, vertex_colours_[i].data(), 3);
        out_.advance(coloured_ ? 15 : 12);
    }
    // The scratch file is part of making OUTPUT: its failures are failures to write OUTPUT.
    if (const int error = platform::rewind_file(faces_handle_)) write_failed(error);
    // The output record has one more byte than the scratch record: the corner count, 3, in front
    // of the indexes.
    constexpr std::size_t face_bytes = 1 + face_record;
    std::vector<unsigned char> block(face_record * 4096);
    std::size_t have = 0;
    for (;;) {
        const std::ptrdiff_t n =
            platform::read_input(faces_handle_, block.data() + have, block.size() - have);
        if (n < 0) write_failed(platform::last_error());
        have += static_cast<std::size_t>(n);
        // A read may stop inside a record. With 12-byte records, 30 bytes give 24 to convert and 6
        // to keep.
        const std::size_t whole = have / face_record * face_record;
        for (std::size_t at = 0; at < whole; at += face_record) {
            char* p = out_.room(face_bytes);
            p[0] = 3;
            ++p;
            for (std::size_t k = 0; k < 3; ++k) {
                const unsigned char* b = block.data() + at + 4 * k;
                const std::uint32_t index = b[0] | std::uint32_t{b[1]} << 8 |
                                            std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
                p = put_u32(p, renumbered(index));
            }
            out_.advance(face_bytes);
        }
        // Moves the partial record to the front for the next read to complete. The block holds a
        // whole number of records, so what is left is shorter than one and the next read has room.
        std::memmove(block.data(), block.data() + whole, have - whole);
        have -= whole;
        if (n == 0) break;
    }
    out_.flush();
}

}  // namespace trelquin::mesh
