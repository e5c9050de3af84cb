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
    // The text grows in a buffer kept from body to body; the group gets a copy of its size.
    std::string& text = st.texture_buffer;
    text.clear();
    bool cut = false;  // a zero byte ends the text; the body is still read to its end
    bool leading = true;  // white space before the first character is dropped
    std::int64_t nesting = 0;
    st.texture_pending = false;

    // The block is read through p; the source is brought up to date around each refill.
    const unsigned char* p = src.pos;
    const unsigned char* e = src.end;
    auto next_block = [&]() {
        src.pos = const_cast<unsigned char*>(p);
        if (!refill(src)) return false;
        p = src.pos;
        e = src.end;
        return true;
    };
    for (;;) {
        if (p == e && !next_block()) {
            src.current_char = end_of_input;
            break;
        }
        const unsigned char c = *p++;
        if (is_whitespace(c)) {
            // A run of white space becomes one blank.
            if (!leading && !cut) text.push_back(' ');
            for (;;) {
                while (p != e && is_whitespace(*p))
                    ++p;
                if (p != e || !next_block()) break;
            }
            continue;
        }
        leading = false;
        if (c == '{') {
            ++nesting;
        } else if (c == '}' && --nesting < 0) {
            --st.brace_depth;
            src.current_char = '}';
            break;
        }
        if (cut) continue;
        if (c == 0) {
            cut = true;
            continue;
        }
        text.push_back(static_cast<char>(c));
        if (ordinary[c]) {
            // The ordinary bytes that follow go in as one run.
            const unsigned char* first = p;
            while (p != e && ordinary[*p])
                ++p;
            text.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(p - first));
        }
    }
    src.pos = const_cast<unsigned char*>(p);

    if (st.triangle_depth != 0)
        st.group.attach_to_last(std::string(text));
    else
        st.group.attach_to_untextured(std::string(text));
}

}  // namespace trelquin
