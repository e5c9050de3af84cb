// Triangle bodies: a record per body, and the numbers inside its angle brackets.
#pragma once

#include "scan/char_source.hpp"
#include "scan/read_number.hpp"
#include "scan/scan_state.hpp"
#include "triangles/coordinate_word.hpp"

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

// At every number character ('-', '.', '0' to '9') of the main loop: reads the number into
// the next free coordinate of the last record, or drops the character.
inline void store_number(scan_state& st, char_source& src, int ch) {
    if (!takes_number(st)) return;
    unread_char(src, ch);
    coordinate_word word;
    detail::short_number number;
    const unsigned char* stop = detail::scan_short_number(src.pos, src.end, number);
    double x;
    if (stop != nullptr && number.decimals <= 6) [[likely]] {
        src.pos = const_cast<unsigned char*>(stop);
        word = decimal_word(number.digits, number.decimals, number.negative);
    } else if (stop != nullptr && detail::short_number_value(number, x)) {
        src.pos = const_cast<unsigned char*>(stop);  // seven decimals: kept as the double
        word = double_word(x);
    } else {
        word = double_word(read_number_general(src));
    }
    st.group.set_coordinate(static_cast<int>(3 * st.vertex_index + st.component_index), word);
    ++st.component_index;
}

// Right after start_triangle, for a body that opens a triangle (triangle_depth not 0) and
// no texture: the body's common form, three vectors of three short numbers between blanks
// and commas, taken at once. Each character is handled as its own turn of the main loop
// would handle it; the first character of any other kind (the closing brace, a name, a
// number of another form), or the end of the block, ends the run without being read.
// Returns where the main loop goes on; the state is what those turns would have left.
// A body found ahead in the block is taken from `found` instead of being read again.
const unsigned char* take_triangle_body(scan_state& st, const unsigned char* p,
                                        const unsigned char* e, found_cursor& found);

// The bodies of a block in their common form, found ahead of the scan: after every opening
// brace, whatever it opens, each body read whole as take_triangle_body reads it.
void find_bodies(const unsigned char* first, const unsigned char* last,
                 std::vector<found_body>& out);

}  // namespace trelquin
