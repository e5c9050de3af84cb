#include "triangles/texture_capture.hpp"

#include <array>
#include <string>

namespace trelquin {

namespace {

// Bytes that a body takes as they are: all but white space, braces and the zero byte.
constexpr std::array<bool, 256> ordinary = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = !is_whitespace(c) && c != '{' && c != '}' && c != 0;
    return t;
}();

}  // namespace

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
        if (c != '{' && c != '}' && !cut) {
            // The ordinary bytes that follow go in as one run.
            const unsigned char* first = src.pos;
            const unsigned char* p = first;
            while (p != src.end && ordinary[*p]) ++p;
            text.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(p - first));
            src.pos = const_cast<unsigned char*>(p);
        }
        read_char(src);
    }

    if (st.triangle_depth != 0)
        st.group.attach_to_last(std::move(text));
    else
        st.group.attach_to_untextured(std::move(text));
}

}  // namespace trelquin
