#include "scan/scanner.hpp"

#include <cstring>

#include "scan/char_classes.hpp"
#include "scan/quiet_run.hpp"
#include "scan/texture_capture.hpp"
#include "scan/vertex_capture.hpp"

namespace trelquin {

namespace {

// Default action for a letter or '_' whose word reaches the end of the block: the rest of
// the word is skipped and the character that ends it is left to be read again, as if read
// and given back.
void skip_word(char_source& src) {
    for (;;) {
        const unsigned char* p = src.pos();
        const unsigned char* const e = src.end();
        while (p != e && word_chars[*p])
            ++p;
        src.advance_to(p);
        if (p != e) {
            src.current_char = *p;
            return;
        }
        if (!src.refill()) {
            src.current_char = end_of_input;
            return;
        }
    }
}

// Reads up to and including the next `stop` character, or to end of input.
void skip_past(char_source& src, unsigned char stop) {
    for (;;) {
        const std::size_t n = static_cast<std::size_t>(src.end() - src.pos());
        if (auto* hit = static_cast<const unsigned char*>(std::memchr(src.pos(), stop, n))) {
            src.advance_to(hit + 1);
            src.current_char = stop;
            return;
        }
        src.advance_to(src.end());
        if (!src.refill()) {
            src.current_char = end_of_input;
            return;
        }
    }
}

// '/' action: a block comment, a line comment, or one more character consumed.
void comment(char_source& src) {
    int c = read_char(src);
    if (c == '/') {
        // Line comments one after the other, with nothing but plain characters between them
        // (the turns of which change nothing), are passed over in one action.
        for (;;) {
            // Mostly the comment, and those right after it, end within the block.
            const unsigned char* inside;
            if (const unsigned char* after = line_comments_end(src.pos(), src.end(), inside)) {
                src.advance_to(after);
                src.current_char = '\n';
            } else {
                src.advance_to(inside);
                skip_past(src, '\n');
                if (src.current_char == end_of_input) return;
            }
            const unsigned char* p = src.pos();
            const unsigned char* const e = src.end();
            while (p < e && plain_chars[*p])
                ++p;
            if (e - p < 2 || p[0] != '/' || p[1] != '/') return;
            src.advance_to(p + 2);
        }
    }
    if (c != '*') return;
    // Mostly the comment closes within the block: its end is found at once.
    if (const unsigned char* close = comment_close(src.pos(), src.end())) {
        src.advance_to(close + 2);
        src.current_char = '/';
        return;
    }
    for (;;) {
        skip_past(src, '*');
        if (src.current_char == end_of_input) return;
        do
            c = read_char(src);
        while (c == '*');
        if (c == '/' || c == end_of_input) return;
    }
}

// 't' action, with the 't' read: the keywords texture and triangle. The second character is
// always consumed, and no word boundary is tested after a keyword.
inline void keyword(scan_state& st, char_source& src) {
    const unsigned char* p = src.pos();
    if (src.end() - p >= 7 && std::memcmp(p, "riangle", 7) == 0) [[likely]] {
        // The keyword whole within the block: what the reads below would find.
        src.advance_to(p + 7);
        src.current_char = 'e';
        st.triangle_pending = true;
        return;
    }
    const int second = read_char(src);
    if (second == 'e' && !st.in_directive) {
        if (match_rest(src, "xture") && st.group.exists()) st.texture_pending = true;
        return;
    }
    if (second == 'r' && match_rest(src, "iangle")) st.triangle_pending = true;
}

// '{' action. Returns whether the brace opened the body of a triangle that the main loop
// reads next (and not a texture body, which is read here).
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

// Whether a brace does nothing but move the depth: no group to close, no body or texture
// pending for a '{', no directive for a '}' to end (see open_brace and close_brace).
inline bool braces_only_count(const scan_state& st) {
    return !st.group.exists() && !st.triangle_pending && !st.texture_pending && !st.in_directive;
}

void close_brace(scan_state& st, group_sink& out) {
    --st.brace_depth;
    if (st.brace_depth == 0) st.in_directive = false;
    if (st.triangle_depth != 0 && st.brace_depth < st.triangle_depth) st.triangle_depth = 0;
    if (st.brace_depth == 0 && st.group.exists()) out.close_group(st.group);
}

// The plain characters from p on, within the block.
inline const unsigned char* skip_plain(const unsigned char* p, const unsigned char* e) {
    while (p < e && plain_chars[*p])
        ++p;
    return p;
}

// Right after the opening brace of a triangle: its body in the common form at once, and
// then, as long as they come in their common form, the turns up to the next body and that
// body: plain characters, the closing brace, plain characters, the keyword triangle, plain
// characters and the opening brace. Each is handled as its own turn would handle it; at
// anything else the main loop goes on.
void triangles_in_a_row(scan_state& st, char_source& src, group_sink& out) {
    for (;;) {
        take_triangle_body(st, src);
        const unsigned char* e = src.end();
        const unsigned char* q = skip_plain(src.pos(), e);
        if (q == e || *q != '}') {
            src.advance_to(q);
            return;
        }
        close_brace(st, out);
        q = skip_plain(q + 1, e);
        if (q == e || *q != 't') {
            src.advance_to(q);
            return;
        }
        src.advance_to(q + 1);
        keyword(st, src);
        if (!st.triangle_pending) return;
        q = skip_plain(src.pos(), src.end());
        if (q == src.end() || *q != '{') {
            src.advance_to(q);
            return;
        }
        src.advance_to(q + 1);
        src.current_char = '{';
        if (!open_brace(st, src)) return;  // a texture body, read by open_brace
    }
}

}  // namespace

void scan_scene(char_source& src, scan_state& st, group_sink& out) {
    // The read position lives in p while the turns need nothing but the block; it goes back
    // to the source around every action that reads for itself. A turn whose character is
    // not the end of input never ends the loop, so current_char is needed only after those.
    const unsigned char* p = src.pos();
    const unsigned char* e = src.end();
    for (;;) {
        if (st.triangle_depth == 0 && !takes_number(st) && p < e) {
            // Outside triangle bodies: up to the next turn that may matter at once.
            if (braces_only_count(st))
                p = quiet_run_end_counting_braces(p, e, st.brace_depth);
            else
                p = quiet_run_end(p, e);
        } else {
            // A run of plain characters would take a turn each and change nothing: pass
            // over it at once. The first two steps go without a branch (the bytes after
            // the block may be read), since the runs are mostly short: the ", " between two
            // numbers.
            p += plain_chars[*p] & (p < e);
            p += plain_chars[*p] & (p < e);
            p = skip_plain(p, e);
        }
        if (p == e) [[unlikely]] {
            src.advance_to(p);
            if (!src.refill()) {
                // The turn reads the end of input: its action does nothing, and the loop ends.
                src.current_char = end_of_input;
                return;
            }
            p = src.pos();
            e = src.end();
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
                src.advance_to(p);
                store_number(st, src, c);
                p = src.pos();
                e = src.end();
                continue;
            case turn::directive:
                st.in_directive = true;
                continue;
            case turn::word:
                // The rest of the word is skipped, and the character that ends it is read
                // again in the next turn.
                while (p < e && word_chars[*p])
                    ++p;
                if (p < e) continue;
                src.advance_to(p);
                skip_word(src);
                if (src.current_char == end_of_input) return;
                p = src.pos();
                e = src.end();
                continue;
            case turn::plain:  // passed over above already
                continue;
            case turn::keyword:
            case turn::slash:
            case turn::open_brace:
            case turn::close_brace:
                break;
        }

        src.advance_to(p);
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
        p = src.pos();
        e = src.end();
    }
}

}  // namespace trelquin
