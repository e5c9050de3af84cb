#include "triangles/vertex_capture.hpp"

#include <bit>
#include <cstdint>


namespace trelquin {

void start_triangle(scan_state& st) {
    st.triangle_pending = false;
    st.triangle_depth = st.brace_depth;
    st.angle_depth = 0;
    st.vertex_index = 0;
    st.component_index = 0;
    st.group.append();
}

namespace {

// Blanks, tabs, line feeds and commas: the main loop drops each of them and changes nothing.
// The zero byte is not one, so a run stops at the end of the block.
constexpr bool is_separator[256] = {
    false, false, false, false, false, false, false, false, false, true,  true,  false,
    false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, true,  false, false, false,
    false, false, false, false, false, false, false, false, true,
};

inline const unsigned char* skip_separators(const unsigned char* p) {
    while (is_separator[*p])
        ++p;
    return p;
}

// Reads a short number at p into a coordinate word; null when its text has another form.
inline const unsigned char* read_coordinate(const unsigned char* p, const unsigned char* e,
                                            coordinate_word& word) {
    std::uint32_t whole;
    std::uint32_t fraction;
    bool negative;
    if (const unsigned char* stop = detail::scan_digit_number(p, e, whole, fraction, negative))
        [[likely]] {
        word = digit_word(whole, fraction, negative);
        return stop;
    }
    std::uint64_t scaled;
    if (const unsigned char* stop = detail::scan_micro_number(p, e, scaled, negative)) {
        word = scaled_decimal_word(scaled, negative);
        return stop;
    }
    return nullptr;
}

}  // namespace

// The turns of the body follow three steps, by the state: outside brackets a '<' opens a
// corner; inside, each number fills the next component; with three components a '>' closes
// the corner. Blanks, tabs, line feeds and commas in between are dropped. Any other
// character stops the run before it, and the main loop reads it.
//
// What limits the speed here is the chain from one number to the next: where a number
// starts depends on where the one before ended. The separators are passed over with
// branches, which the processor predicts (the same few patterns recur), rather than with
// arithmetic on the bytes, which would put each of their loads into that chain.
const unsigned char* take_triangle_body(scan_state& st, const unsigned char* p,
                                        const unsigned char* e) {
    coordinate_word* const coords = st.group.back().coords;
    int vertex = 0;
    int component = 0;
    bool in_angle = false;
    const unsigned char* resume = p;  // after the last character taken

    for (;;) {
        const unsigned char* const q = skip_separators(resume);
        if (!in_angle) {
            if (*q != '<') break;
            in_angle = true;
            resume = q + 1;
        } else if (component < 3) {
            const unsigned char* stop = read_coordinate(q, e, coords[3 * vertex + component]);
            if (stop == nullptr) break;
            ++component;
            resume = stop;
            if (*stop == '-') break;
        } else {
            if (*q != '>') break;
            in_angle = false;
            component = 0;
            resume = q + 1;
            if (++vertex == 3) break;
        }
    }
    st.angle_depth = in_angle;
    st.vertex_index = vertex;
    st.component_index = component;
    return resume;
}

}  // namespace trelquin
