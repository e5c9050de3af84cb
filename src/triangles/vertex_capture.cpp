#include "triangles/vertex_capture.hpp"

#include "scan/read_number.hpp"

namespace trelquin {

void start_triangle(scan_state& st) {
    st.triangle_pending = false;
    st.triangle_depth = st.brace_depth;
    st.angle_depth = 0;
    st.vertex_index = 0;
    st.component_index = 0;
    st.group.append();
}

void store_number(scan_state& st, char_source& src, int ch) {
    if (!takes_number(st)) return;
    unread_char(src, ch);
    double x = read_number(src);
    st.group.back().coords[3 * st.vertex_index + st.component_index] = x;
    ++st.component_index;
}

}  // namespace trelquin
