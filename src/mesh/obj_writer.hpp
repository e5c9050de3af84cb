// Wavefront OBJ: a "v" line for each distinct vertex (weld.hpp) where it first comes, its
// coordinate texts as the raw line has them, and an "f" line for each triangle, corners in
// their order. A triangle whose texture differs from the one before gets "usemtl texture_N"
// ahead of it, N the number of its texture text from 1; the first of them follows "mtllib"
// and the name of the material file, when there is one.
#pragma once

#include <string>

#include "mesh/byte_sink.hpp"
#include "mesh/mesh_writer.hpp"
#include "mesh/weld.hpp"

namespace trelquin::mesh {

class obj_writer final : public mesh_writer {
  public:
    // `material_file`: the name the mtllib line gives, empty for none.
    obj_writer(byte_sink& out, std::string material_file);
    void triangle(const raw_triangle& t, std::size_t texture, const texture_table&) override;
    void finish(const texture_table&) override;

    // Whether a triangle carried a texture, so that the material file is named in the OBJ.
    bool names_materials() const { return named_; }

  private:
    byte_sink& out_;
    std::string material_file_;
    weld_table vertices_;
    std::string key_;
    std::size_t current_ = no_texture;
    bool named_ = false;
};

// The material file: for each texture text, in its number's order, the text as a comment,
// "newmtl texture_N" and, where the text holds a plain colour, its "Kd".
void write_materials(byte_sink& out, const texture_table& textures);

}  // namespace trelquin::mesh
