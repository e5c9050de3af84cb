#include "triangles/texture_capture.hpp"

#include <string>

namespace trelquin {

void capture_texture(scan_state& st, char_source& src) {
    std::string text;
    bool cut = false;  // a zero byte ends the text; the body is still read to its end
    std::int64_t nesting = 0;
    st.texture_pending = false;

    auto append = [&](int c) {
        if (cut) return;
        if (c == 0) {
            cut = true;
            return;
        }
        text.push_back(static_cast<char>(c));
    };

    skip_blanks(src);
    for (;;) {
        int c = src.current_char;
        if (c == end_of_input) break;
        if (is_whitespace(c)) {
            append(' ');
            skip_blanks(src);
            continue;
        }
        if (c == '{') {
            ++nesting;
        } else if (c == '}') {
            if (--nesting < 0) {
                --st.brace_depth;
                break;
            }
        }
        append(c);
        read_char(src);
    }

    if (st.triangle_depth != 0)
        st.group.attach_to_last(std::move(text));
    else
        st.group.attach_to_untextured(std::move(text));
}

}  // namespace trelquin
