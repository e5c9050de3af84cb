/*
 * Writes OBJ text as the triangles arrive, so the vertex table is kept in memory but the faces are
 * not. Each corner is looked up by its coordinate texts, a new vertex is written before the face
 * that uses it, and faces refer to vertices by number. write_materials runs afterwards from the
 * same texture table and must number the materials as the usemtl lines do.
 */
#include "mesh/obj_writer.hpp"

#include <charconv>

namespace trelquin::mesh {

namespace {

void put_number(byte_sink& out, std::uint64_t n) {
    // 24 bytes are ample: the largest 64-bit number has 20 digits, so to_chars cannot run out of
    // room.
    char* p = out.room(24);
    out.advance(static_cast<std::size_t>(std::to_chars(p, p + 24, n).ptr - p));
}

void put_value(byte_sink& out, double v) {
    // The shortest text that reads back as the same double takes at most 24 characters, as in
    // -2.2250738585072014e-308.
    char* p = out.room(32);
    out.advance(static_cast<std::size_t>(std::to_chars(p, p + 32, v).ptr - p));
}

}  // namespace

obj_writer::obj_writer(byte_sink& out, std::string material_file)
    : out_(out), material_file_(std::move(material_file)) {
    out_.put("# Wavefront OBJ written by trelquin-mesh\n");
}

void obj_writer::triangle(const raw_triangle& t, std::size_t texture, const texture_table&) {
    std::uint32_t corners[3];
    for (std::size_t c = 0; c < 3; ++c) {
        vertex_key(key_, t.words[3 * c], t.words[3 * c + 1], t.words[3 * c + 2]);
        const weld_table::found v = vertices_.add(key_);
        corners[c] = v.index;
        if (v.fresh) {
            out_.put("v ");
            out_.put(key_);
            out_.put('\n');
        }
    }
    // Consecutive triangles of one texture share a single usemtl line; triangles before the first
    // texture get none.
    if (texture != current_ && texture != no_texture) {
        if (!named_ && !material_file_.empty()) {
            out_.put("mtllib ");
            out_.put(material_file_);
            out_.put('\n');
        }
        named_ = true;
        out_.put("usemtl texture_");
        put_number(out_, texture + 1);
        out_.put('\n');
    }
    current_ = texture;
    out_.put("f ");
    // Table indexes start at 0 and OBJ numbers at 1. Widening first keeps index 4294967295 from
    // wrapping to 0.
    put_number(out_, std::uint64_t{corners[0]} + 1);
    out_.put(' ');
    put_number(out_, std::uint64_t{corners[1]} + 1);
    out_.put(' ');
    put_number(out_, std::uint64_t{corners[2]} + 1);
    out_.put('\n');
}

void obj_writer::finish(const texture_table&) {
    out_.flush();
}

void write_materials(byte_sink& out, const texture_table& textures) {
    out.put(
        "# Materials written by trelquin-mesh: one for each distinct texture text, which\n"
        "# stands above it as a comment.\n");
    for (std::size_t i = 0; i < textures.size(); ++i) {
        out.put("\n# ");
        out.put(textures[i].text);
        out.put("\nnewmtl texture_");
        put_number(out, i + 1);
        out.put('\n');
        // A texture without a plain colour still gets its newmtl line, so that the usemtl lines
        // naming it resolve.
        if (textures[i].plain) {
            out.put("Kd ");
            for (std::size_t k = 0; k < 3; ++k) {
                if (k != 0) out.put(' ');
                put_value(out, (*textures[i].plain)[k]);
            }
            out.put('\n');
        }
    }
    out.flush();
}

}  // namespace trelquin::mesh
