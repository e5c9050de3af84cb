// Triangle bodies: a record per body, and the numbers inside its angle brackets.
#pragma once

#include "input/char_source.hpp"
#include "scan/scan_state.hpp"

namespace trelquin {

// At the opening brace of a triangle body (brace_depth already counts it).
void start_triangle(scan_state& st);

// At every '<' and '>' of the main loop; they do nothing unless a triangle is open.
inline void open_angle(scan_state& st) {
    if (st.triangle_depth != 0) ++st.angle_depth;
}

inline void close_angle(scan_state& st) {
    if (st.triangle_depth == 0) return;
    --st.angle_depth;
    if (st.component_index == 3) {
        ++st.vertex_index;
        st.component_index = 0;
    }
}

// Whether a number character read now would be stored.
inline bool takes_number(const scan_state& st) {
    return st.angle_depth != 0 && st.vertex_index < 3 && st.component_index < 3 &&
           st.group.exists();
}

// At every number character ('-', '.', '0' to '9') of the main loop, just read: reads the
// number into the next free coordinate of the last record, or drops the character.
void store_number(scan_state& st, char_source& src, int ch);

// Right after start_triangle, for a body that opens a triangle (triangle_depth not 0) and
// no texture: the body's common form, three vectors of three common numbers between blanks
// and commas, taken at once from the source's block. Each character is handled as its own
// turn of the main loop would handle it; the first character of any other kind (the closing
// brace, a name, a number of another form), or the end of the block, ends the run without
// being read. The source is left where the main loop goes on, the state as those turns
// would have left it. A body found ahead is taken as it was found.
void take_triangle_body(scan_state& st, char_source& src);

}  // namespace trelquin
