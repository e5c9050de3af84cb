#include "scan/vertex_capture.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "number/number_text.hpp"
#include "scan/body_finder.hpp"
#include "scan/body_reader.hpp"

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

using detail::body_outcome;
using detail::read_body;

// The body at the source's position, read by the scan itself.
inline void read_own_body(scan_state& st, char_source& src) {
    const unsigned char* const p = src.pos();
    // A double goes to the group's table, as the main loop would store it.
    const body_outcome b =
        read_body(p, src.end(), st.group.back().slots, st.group.doubles(), st.lengths);
    src.note_read_itself(static_cast<std::size_t>(b.resume - p));
    st.angle_depth = b.in_angle;
    st.vertex_index = b.vertex;
    st.component_index = b.component;
    src.advance_to(b.resume);
}

}  // namespace

void find_bodies(const unsigned char* first, const unsigned char* last,
                 std::vector<found_body>& out, std::vector<coordinate_word>& doubles,
                 const search_watch* watch, text_length_watch* lengths_seen) {
    out.clear();
    doubles.clear();
    text_length_watch fresh;
    text_length_watch& lengths = lengths_seen != nullptr ? *lengths_seen : fresh;
    // The places right after an opening brace that follows the word triangle: whether one
    // opens a triangle body is for the scan to tell. Only bodies read whole are kept.
    for (const unsigned char* p = first;; ++p) {
        p = static_cast<const unsigned char*>(
            std::memchr(p, '{', static_cast<std::size_t>(last - p)));
        if (p == nullptr) return;
        if (!follows_word(first, p, "triangle")) continue;
        // Every 16 bodies a look at whether the scan has taken the block meanwhile.
        if (watch != nullptr && out.size() % 16 == 15 && watch->overtaken()) [[unlikely]] {
            out.clear();
            return;
        }
        const unsigned char* start = p + 1;
        found_body body;
        const std::size_t doubles_before = doubles.size();
        // A double goes to the block's table, marked as in a group's.
        const body_outcome b = read_body(start, last, body.slots, doubles, lengths);
        if (b.vertex == 3) {
            body.start = start;
            body.length = static_cast<std::uint32_t>(b.resume - start);
            body.doubles = static_cast<std::uint8_t>(doubles.size() - doubles_before);
            out.push_back(body);
        } else {
            doubles.resize(doubles_before);
        }
    }
}

void store_number(scan_state& st, char_source& src, int ch) {
    if (!takes_number(st)) return;
    unread_char(src, ch);
    coordinate_word word;
    if (const unsigned char* stop = scan_number_word(src.pos(), src.end(), word)) [[likely]] {
        src.advance_to(stop);
    } else {
        // Any other text, which may cross the ends of blocks.
        number_reader r;
        for (;;) {
            src.advance_to(read_number_text(r, src.pos(), src.end()));
            if (r.done()) break;
            if (!src.refill()) {
                finish_number_text(r);
                break;
            }
        }
        word = number_word(r);
    }
    st.group.set_coordinate(static_cast<int>(3 * st.vertex_index + st.component_index), word);
    ++st.component_index;
}

void take_triangle_body(scan_state& st, char_source& src) {
    triangle_rec& rec = st.group.back();
    const unsigned char* const p = src.pos();
    // Mostly the body was read ahead: the next one found, or a few further on (past those
    // of a texture, say), reached a step at a time, then in steps that double, and a
    // search of the last one.
    found_cursor& found = found_here(st.found, src);
    const found_body* f = found.next;
    if (f != found.end) [[likely]] {
        if (f->start < p) {
            std::ptrdiff_t step = 1;
            const found_body* from = f;
            while (found.end - f > step && f[step].start < p) {
                from = f + step;
                f += step;
                step *= 2;
            }
            const found_body* to = found.end - f > step ? f + step + 1 : found.end;
            f = std::lower_bound(from, to, p, [](const found_body& b, const unsigned char* at) {
                return b.start < at;
            });
        }
        found.next = f;
        if (f != found.end && f->start == p) [[likely]] {
            found.next = f + 1;
            std::memcpy(rec.slots, f->slots, sizeof f->slots);
            if (f->doubles != 0) [[unlikely]] {
                // The doubles move from the block's table to the group's.
                for (int k = 0; k < 9; ++k) {
                    const std::uint64_t slot = rec.slot(k);
                    if (record_slot::holds_double(slot))
                        rec.set_slot(
                            k, st.group.slot_of(found.doubles[record_slot::double_index(slot)]));
                }
            }
            st.angle_depth = 0;
            st.vertex_index = 3;
            st.component_index = 0;
            src.advance_to(p + f->length);
            return;
        }
    }
    read_own_body(st, src);
}

// Here, after the scan's own code: so the readers of the scan stand where they stood before
// the finders had a pace of their own (see bench/README.md, ledger: code placement).
std::unique_ptr<finder_pace> body_finder::new_pace() const {
    return std::make_unique<body_finder_pace>();
}

}  // namespace trelquin
