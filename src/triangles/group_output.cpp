#include "triangles/group_output.hpp"

#include "triangles/format_coordinate.hpp"

namespace trelquin {

namespace {

constexpr std::size_t max_triangle_line = 9 * (max_coordinate_text + 1) + 1;
static_assert(max_triangle_line <= raw_writer::min_capacity);

void write_triangle_line(raw_writer& out, const triangle_rec& rec) {
    char* p = out.reserve(max_triangle_line);
    for (int k = 0; k < 9; ++k)
        p = put_coordinate(rec.coords[k], p);
    p[-1] = '\r';
    *p++ = '\n';
    out.commit(p);
}

}  // namespace

void flush_group(scan_state& st, raw_writer& out) {
    triangle_group& group = st.group;
    // The handle of the record written just before, within this group; when the next
    // record holds the same handle its text is the one in last_texture.
    texture_ref previous = no_texture;
    for (std::int64_t i = 0, n = group.size(); i < n; ++i) {
        const triangle_rec& rec = group[i];
        const texture_ref ref = rec.texture_text;
        if (ref != no_texture) {
            if (ref != previous) {
                const std::string& text = group.text(ref);
                if (!st.last_texture || *st.last_texture != text) {
                    out.write(text.data(), text.size());
                    out.write("\r\n", 2);
                }
                st.last_texture = text;
            }
        } else {
            st.last_texture.reset();
        }
        previous = ref;
        write_triangle_line(out, rec);
    }
    group.clear();
}

}  // namespace trelquin
