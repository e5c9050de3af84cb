#include "triangles/texture_capture.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace trelquin {

namespace {

constexpr std::array<bool, 256> white = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = is_whitespace(c);
    return t;
}();

// Bytes that stop the plain copy: the braces and the zero byte.
constexpr std::array<bool, 256> special = [] {
    std::array<bool, 256> t{};
    t['{'] = t['}'] = t[0] = true;
    return t;
}();

// After a zero byte: the rest of the body is read to its closing brace and kept nowhere.
// Returns false at end of input.
bool skip_rest_of_body(char_source& src, const unsigned char*& p, const unsigned char*& e,
                       std::int64_t& nesting) {
    for (;;) {
        while (p != e) {
            const unsigned char c = *p++;
            if (c == '{') {
                ++nesting;
            } else if (c == '}' && --nesting < 0) {
                return true;
            }
        }
        src.pos = const_cast<unsigned char*>(p);
        if (!refill(src)) return false;
        p = src.pos;
        e = src.end;
    }
}

}  // namespace

void capture_texture(scan_state& st, char_source& src) {
    // The text grows in a buffer kept from body to body; the group gets a copy of its size.
    std::string& text = st.texture_buffer;
    text.clear();
    st.texture_pending = false;
    std::int64_t nesting = 0;
    // The text is empty or ends in a blank made of white space: more white space adds
    // nothing (so white space before the first character is dropped).
    bool blank = true;
    bool closed = false;

    const unsigned char* p = src.pos;
    const unsigned char* e = src.end;
    for (;;) {
        if (p == e) {
            src.pos = const_cast<unsigned char*>(p);
            if (!refill(src)) break;
            p = src.pos;
            e = src.end;
        }
        // A piece of the block at a time, with room for all its bytes; each byte goes in
        // as it is or as a blank, and the write point moves on unless it is white space
        // after white space. Braces and the zero byte take the slow way.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(e - p), 256);
        const std::size_t old = text.size();
        text.resize(old + n);
        char* const first = text.data();
        char* out = first + old;
        const unsigned char* const piece_end = p + n;
        bool cut = false;
        while (p != piece_end) {
            const unsigned char c = *p++;
            if (special[c]) [[unlikely]] {
                if (c == 0) {
                    cut = true;
                    break;
                }
                if (c == '}' && --nesting < 0) {
                    closed = true;
                    break;
                }
                if (c == '{') ++nesting;
                *out++ = static_cast<char>(c);
                blank = false;
                continue;
            }
            const bool w = white[c];
            *out = w ? ' ' : static_cast<char>(c);
            out += !(w & blank);
            blank = w;
        }
        text.resize(static_cast<std::size_t>(out - first));
        if (cut) {
            // A zero byte ends the text; the body is still read to its end.
            closed = skip_rest_of_body(src, p, e, nesting);
            break;
        }
        if (closed) break;
    }
    if (closed) {
        --st.brace_depth;
        src.current_char = '}';
        src.pos = const_cast<unsigned char*>(p);
    } else {
        src.current_char = end_of_input;
    }

    if (st.triangle_depth != 0)
        st.group.attach_to_last(text);
    else
        st.group.attach_to_untextured(text);
}

}  // namespace trelquin
