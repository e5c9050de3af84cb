#include "scan/texture_capture.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/simd.hpp"
#include "scan/body_finder.hpp"
#include "scan/char_classes.hpp"

namespace trelquin {

namespace {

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
        src.advance_to(p);
        if (!src.refill()) return false;
        p = src.pos();
        e = src.end();
    }
}

enum class fold_end { piece, closed, cut };

// What fold_sixteen compares with: white space is a blank or a byte from tab to carriage
// return, and the bytes that stop the plain copy are the braces and the zero byte.
static_assert(
    [] {
        for (int c = 0; c < 256; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (white_chars[i] != (c == ' ' || (c >= '\t' && c <= '\r'))) return false;
            if (special[i] != (c == '{' || c == '}' || c == 0)) return false;
        }
        return true;
    }(),
    "fold_sixteen takes the same bytes for white space and for special as the byte loop");

// The byte loop of fold_piece sixteen bytes at a time: the sixteen at p, white space made
// blanks, are stored at out, and the bytes up to the first one that takes a turn of the loop
// (a brace, a zero byte, white space after white space) are kept. Returns how many; `blank`
// is then as the loop would have left it. The store stays within the room fold_piece made
// for the piece: out is never further into that room than p into the piece, and the caller
// has 16 bytes of the piece at p.
template <class V>
inline unsigned fold_sixteen(const unsigned char* p, char* out, bool& blank) {
    const V x = V::load(p);
    // White space: a blank, or a byte from tab to carriage return.
    const V white = (x == V::splat(' ')) | in_range<'\t', '\r'>(x);
    const V braces_and_zero = (x == V::splat('{')) | (x == V::splat('}')) | (x == V::zero());
    select(white, V::splat(' '), x).store(reinterpret_cast<unsigned char*>(out));
    const unsigned w = white.mask();
    // Bit i: the byte before byte i is white space (for the first: the text ends in a blank).
    const unsigned after_white = (w << 1) | static_cast<unsigned>(blank);
    const unsigned special = braces_and_zero.mask();
    const auto kept =
        static_cast<unsigned>(std::countr_zero(special | (w & after_white) | 0x10000u));
    blank = ((after_white >> kept) & 1) != 0;
    return kept;
}

// Folds the next n bytes at p into text, each as it is or as a blank; the write point
// moves on unless it is white space after white space. Braces and the zero byte take the
// slow way. Stops after the body's closing brace (not kept) or a zero byte (the text ends
// there), with p after it.
inline fold_end fold_piece(const unsigned char*& p, std::size_t n, std::string& text,
                           std::int64_t& nesting, bool& blank) {
    // Room for all the bytes of the piece, cut back to what was kept.
    const std::size_t old = text.size();
    text.resize(old + n);
    char* const first = text.data();
    char* out = first + old;
    const unsigned char* const piece_end = p + n;
    fold_end how = fold_end::piece;
    while (p != piece_end) {
        if constexpr (simd::native_is_wide) {
            if (piece_end - p >= 16) {
                const unsigned kept = fold_sixteen<simd::u8x16<>>(p, out, blank);
                p += kept;
                out += kept;
                if (kept == 16) continue;
            }
        }
        const unsigned char c = *p++;
        if (special[c]) [[unlikely]] {
            if (c == 0) {
                how = fold_end::cut;
                break;
            }
            if (c == '}' && --nesting < 0) {
                how = fold_end::closed;
                break;
            }
            if (c == '{') ++nesting;
            *out++ = static_cast<char>(c);
            blank = false;
            continue;
        }
        const bool w = white_chars[c];
        *out = w ? ' ' : static_cast<char>(c);
        out += !(w & blank);
        blank = w;
    }
    text.resize(static_cast<std::size_t>(out - first));
    return how;
}

constexpr std::size_t piece_bytes = 256;

}  // namespace

void find_textures(const unsigned char* first, const unsigned char* last,
                   std::vector<found_texture>& out, std::string& texts) {
    out.clear();
    texts.clear();
    // Bodies may hold one another, and one that never closes runs to the end of the block:
    // what is read for them all is held to twice the block, so that the search stays linear
    // in the block whatever it holds. The bodies past that are left to the scan, as are those
    // that do not close within the block.
    const std::size_t budget = 2 * static_cast<std::size_t>(last - first);
    std::size_t spent = 0;
    for (const unsigned char* p = first;;) {
        p = static_cast<const unsigned char*>(
            std::memchr(p, '{', static_cast<std::size_t>(last - p)));
        if (p == nullptr) return;
        const unsigned char* const start = ++p;
        if (!follows_word(first, start - 1, "texture")) continue;
        if (spent >= budget) return;
        // Read as capture_texture reads it; kept only when it closes within the block.
        const std::size_t offset = texts.size();
        std::int64_t nesting = 0;
        bool blank = true;
        const unsigned char* q = start;
        fold_end how = fold_end::piece;
        while (how == fold_end::piece && q != last)
            how = fold_piece(q,
                             std::min<std::size_t>(static_cast<std::size_t>(last - q), piece_bytes),
                             texts, nesting, blank);
        spent += static_cast<std::size_t>(q - start);
        if (how == fold_end::closed)
            out.push_back({start, q, offset, texts.size() - offset});
        else
            texts.resize(offset);
    }
}

void capture_texture(scan_state& st, char_source& src) {
    st.texture_pending = false;
    // Mostly the body was read ahead: its text is taken as it stands.
    found_cursor& found = found_here(st.found, src);
    while (found.next_texture != found.textures_end && found.next_texture->start < src.pos())
        ++found.next_texture;
    if (found.next_texture != found.textures_end && found.next_texture->start == src.pos()) {
        const found_texture& t = *found.next_texture++;
        --st.brace_depth;
        src.current_char = '}';
        src.advance_to(t.end);
        const std::string_view text(found.texts + t.text_offset, t.text_size);
        if (st.triangle_depth != 0)
            st.group.attach_to_last(text);
        else
            st.group.attach_to_untextured(text);
        return;
    }

    // The text grows in a buffer kept from body to body; the group gets a copy of its size.
    std::string& text = st.texture_buffer;
    text.clear();
    std::int64_t nesting = 0;
    // The text is empty or ends in a blank made of white space: more white space adds
    // nothing (so white space before the first character is dropped).
    bool blank = true;
    bool closed = false;

    const unsigned char* p = src.pos();
    const unsigned char* e = src.end();
    for (;;) {
        if (p == e) {
            src.advance_to(p);
            if (!src.refill()) break;
            p = src.pos();
            e = src.end();
        }
        const fold_end how =
            fold_piece(p, std::min<std::size_t>(static_cast<std::size_t>(e - p), piece_bytes), text,
                       nesting, blank);
        if (how == fold_end::cut) {
            // A zero byte ends the text; the body is still read to its end.
            closed = skip_rest_of_body(src, p, e, nesting);
            break;
        }
        if (how == fold_end::closed) {
            closed = true;
            break;
        }
    }
    if (closed) {
        --st.brace_depth;
        src.current_char = '}';
        src.advance_to(p);
    } else {
        src.current_char = end_of_input;
    }

    if (st.triangle_depth != 0)
        st.group.attach_to_last(text);
    else
        st.group.attach_to_untextured(text);
}

}  // namespace trelquin
