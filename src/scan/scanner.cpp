#include "scan/scanner.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "triangles/group_output.hpp"
#include "triangles/texture_capture.hpp"
#include "triangles/vertex_capture.hpp"

namespace trelquin {

namespace {

constexpr std::array<bool, 256> word_chars = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = is_letter(c) || c == '_';
    return t;
}();

// The action of each character, looked up once per turn.
enum class turn : std::uint8_t {
    plain,
    open_angle,
    close_angle,
    number,
    directive,
    keyword,
    slash,
    open_brace,
    close_brace,
    word,
};

constexpr std::array<turn, 256> turn_of = [] {
    std::array<turn, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = word_chars[c] ? turn::word : turn::plain;
    for (unsigned char c : std::string_view("-.0123456789"))
        t[c] = turn::number;
    t['<'] = turn::open_angle;
    t['>'] = turn::close_angle;
    t['#'] = turn::directive;
    t['t'] = turn::keyword;
    t['/'] = turn::slash;
    t['{'] = turn::open_brace;
    t['}'] = turn::close_brace;
    return t;
}();

constexpr std::array<bool, 256> number_chars = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = turn_of[c] == turn::number;
    return t;
}();

// Characters whose turn does nothing but drop them: white space, commas and every other
// character without an action of its own.
constexpr std::array<bool, 256> plain_chars = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = turn_of[c] == turn::plain;
    return t;
}();

// Default action for a letter or '_': the rest of the word is skipped and the character
// that ends it is left to be read again, as if read and given back.
void skip_word(char_source& src) {
    for (;;) {
        unsigned char* p = src.pos;
        unsigned char* const e = src.end;
        while (p != e && word_chars[*p])
            ++p;
        src.pos = p;
        if (p != e) {
            src.current_char = *p;
            return;
        }
        if (!refill(src)) {
            src.current_char = end_of_input;
            return;
        }
    }
}

// Reads up to and including the next `stop` character, or to end of input.
void skip_past(char_source& src, unsigned char stop) {
    for (;;) {
        std::size_t n = static_cast<std::size_t>(src.end - src.pos);
        if (auto* hit = static_cast<unsigned char*>(std::memchr(src.pos, stop, n))) {
            src.pos = hit + 1;
            src.current_char = stop;
            return;
        }
        src.pos = src.end;
        if (!refill(src)) {
            src.current_char = end_of_input;
            return;
        }
    }
}

// '/' action: a block comment, a line comment, or one more character consumed.
void comment(char_source& src) {
    int c = read_char(src);
    if (c == '/') {
        skip_past(src, '\n');
        return;
    }
    if (c != '*') return;
    for (;;) {
        skip_past(src, '*');
        if (src.current_char == end_of_input) return;
        do
            c = read_char(src);
        while (c == '*');
        if (c == '/' || c == end_of_input) return;
    }
}

// 't' action: the keywords texture and triangle. The second character is always consumed,
// and no word boundary is tested after a keyword.
void keyword(scan_state& st, char_source& src) {
    int second = read_char(src);
    if (second == 'e' && !st.in_directive) {
        if (match_rest(src, "xture") && st.group.exists()) st.texture_pending = true;
        return;
    }
    if (second == 'r' && match_rest(src, "iangle")) st.triangle_pending = true;
}

// Returns whether the brace opened the body of a triangle that the main loop reads next
// (and not a texture body, which is read here).
bool open_brace(scan_state& st, char_source& src) {
    ++st.brace_depth;
    const bool triangle = st.triangle_pending;
    if (triangle) start_triangle(st);
    if (st.texture_pending && st.group.exists()) {
        capture_texture(st, src);
        return false;
    }
    return triangle && st.triangle_depth != 0;
}

void close_brace(scan_state& st, group_writer& out) {
    --st.brace_depth;
    if (st.brace_depth == 0) st.in_directive = false;
    if (st.triangle_depth != 0 && st.brace_depth < st.triangle_depth) st.triangle_depth = 0;
    if (st.brace_depth == 0 && st.group.exists()) out.close_group(st);
}

// Right after the opening brace of a triangle: its body in the common form at once, and
// then, as long as they come in their common form, the turns up to the next body and that
// body: plain characters, the closing brace, plain characters, the keyword triangle, plain
// characters and the opening brace. Each is handled as its own turn would handle it; at
// anything else the main loop goes on.
void triangles_in_a_row(scan_state& st, char_source& src, group_writer& out) {
    const unsigned char* const e = src.end;
    const unsigned char* q = take_triangle_body(st, src.pos, e, src.found);
    for (;;) {
        while (q < e && plain_chars[*q])
            ++q;
        if (q == e || *q != '}') break;
        ++q;
        close_brace(st, out);
        while (q < e && plain_chars[*q])
            ++q;
        if (e - q < 8 || std::memcmp(q, "triangle", 8) != 0) break;
        q += 8;
        st.triangle_pending = true;
        while (q < e && plain_chars[*q])
            ++q;
        if (q == e || *q != '{') break;
        src.pos = const_cast<unsigned char*>(q + 1);
        src.current_char = '{';
        if (!open_brace(st, src)) return;  // a texture body, read by open_brace
        q = take_triangle_body(st, src.pos, e, src.found);
    }
    src.pos = const_cast<unsigned char*>(q);
}

}  // namespace

void scan_scene(char_source& src, scan_state& st, group_writer& out) {
    // The read pointer lives in p while the turns need nothing but the block; it goes back
    // to the source around every action that reads for itself. A turn whose character is
    // not the end of input never ends the loop, so current_char is needed only after those.
    unsigned char* p = src.pos;
    unsigned char* e = src.end;
    for (;;) {
        // A run of plain characters would take a turn each and change nothing: pass over
        // it at once. The first two steps go without a branch (the bytes after the block
        // may be read), since the runs are mostly short: the ", " between two numbers.
        p += plain_chars[*p] & (p < e);
        p += plain_chars[*p] & (p < e);
        while (p < e && plain_chars[*p])
            ++p;
        if (p == e) [[unlikely]] {
            src.pos = p;
            if (!refill(src)) {
                // The turn reads the end of input: its action does nothing, and the loop ends.
                src.current_char = end_of_input;
                return;
            }
            p = src.pos;
            e = src.end;
            continue;
        }

        const int c = *p++;
        switch (turn_of[c]) {
            case turn::open_angle:
                open_angle(st);
                continue;
            case turn::close_angle:
                close_angle(st);
                continue;
            case turn::number:
                if (!takes_number(st)) {
                    // Each number character would be dropped in a turn of its own, and
                    // nothing changes in between: the whole run goes at once.
                    while (p < e && number_chars[*p])
                        ++p;
                    continue;
                }
                src.pos = p;
                store_number(st, src, c);
                p = src.pos;
                e = src.end;
                continue;
            case turn::directive:
                st.in_directive = true;
                continue;
            case turn::keyword:
                // The keyword whole within the block: compared in place.
                if (e - p >= 7 && std::memcmp(p, "riangle", 7) == 0) {
                    p += 7;
                    st.triangle_pending = true;
                    continue;
                }
                break;
            case turn::word:
                // The rest of the word is skipped, and the character that ends it is read
                // again in the next turn.
                while (p < e && word_chars[*p])
                    ++p;
                if (p < e) continue;
                src.pos = p;
                skip_word(src);
                if (src.current_char == end_of_input) return;
                p = src.pos;
                e = src.end;
                continue;
            case turn::plain:  // passed over above already
                continue;
            case turn::slash:
            case turn::open_brace:
            case turn::close_brace:
                break;
        }

        src.pos = p;
        src.current_char = c;
        switch (c) {
            case '/':
                comment(src);
                break;
            case 't':
                keyword(st, src);
                break;
            case '{':
                if (open_brace(st, src)) triangles_in_a_row(st, src, out);
                break;
            default:
                close_brace(st, out);
                break;
        }
        if (src.current_char == end_of_input) return;
        p = src.pos;
        e = src.end;
    }
}

void scan_scene(char_source& src, scan_state& st, raw_writer& out) {
    group_writer groups(out);
    scan_scene(src, st, groups);
}

}  // namespace trelquin
