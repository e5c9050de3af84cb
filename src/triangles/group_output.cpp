#include "triangles/group_output.hpp"

#include "triangles/format_coordinate.hpp"

namespace trelquin {

namespace {

constexpr std::size_t max_triangle_line = 9 * (max_coordinate_text + 1) + 1;
static_assert(max_triangle_line <= raw_writer::min_capacity);

void write_triangle_line(raw_writer& out, const triangle_group& group, const triangle_rec& rec) {
    char* p = out.reserve(max_triangle_line);
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        // A slot with bits 46 and 47 clear holds a digit word.
        const std::uint64_t slot = rec.slot(k);
        p = (slot >> 46) == 0 ? put_digit_word(slot, p)
                              : put_coordinate(group.coordinate(rec, k), p);
    }
    p[-1] = '\r';
    *p++ = '\n';
    out.commit(p);
}

}  // namespace

void flush_group(scan_state& st, raw_writer& out) {
    triangle_group& group = st.group;
    // The text of the triangle written last, where it is kept: last_texture until a
    // record of this group changes it, then the group's own copy, taken over at the end.
    const std::string* last = st.last_texture ? &*st.last_texture : nullptr;
    // The handle of the record written just before, within this group; when the next
    // record holds the same handle its text is the one in `last`.
    texture_ref previous = no_texture;
    group.for_each_record([&](const triangle_rec& rec) {
        const texture_ref ref = rec.texture_text;
        if (ref != no_texture) {
            if (ref != previous) {
                const std::string& text = group.text(ref);
                if (last == nullptr || *last != text) {
                    out.write(text.data(), text.size());
                    out.write("\r\n", 2);
                }
                last = &text;
            }
        } else {
            last = nullptr;
        }
        previous = ref;
        write_triangle_line(out, group, rec);
    });
    if (last == nullptr)
        st.last_texture.reset();
    else if (!st.last_texture || last != &*st.last_texture)
        st.last_texture = *last;
    group.clear();
}

}  // namespace trelquin
