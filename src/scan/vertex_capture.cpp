#include "scan/vertex_capture.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "number/bytes.hpp"
#include "number/number_text.hpp"
#include "platform/simd.hpp"
#include "scan/char_classes.hpp"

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

static_assert(block_padding >= number_lookahead, "a number text is looked at past the block");
static_assert(sizeof triangle_rec::slots >= 8 * triangle_rec::slot_bytes + 8,
              "the last slot is stored as 8 bytes");

inline const unsigned char* skip_separators(const unsigned char* p) {
    // Mostly ", " between two numbers, or nothing: one test for both, then one for the end.
    constexpr auto comma_blank = std::bit_cast<std::uint16_t>(std::array<char, 2>{',', ' '});
    std::uint16_t two;
    std::memcpy(&two, p, 2);
    if (two == comma_blank) p += 2;
    if (!body_separators[*p]) [[likely]]
        return p;
    if (!body_separators[p[1]]) return p + 1;
#if defined(TRELQUIN_SSE2)
    // A longer run, such as a line end and the indentation of the next line: sixteen bytes
    // at a time (the zero byte at the end of the block stops it).
    for (;;) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i separator =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8(','))),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))));
        const int run = std::countr_zero(~static_cast<unsigned>(_mm_movemask_epi8(separator)));
        p += run;
        if (run < 16) return p;
    }
#else
    while (body_separators[*p])
        ++p;
    return p;
#endif
}

// A number read at p: where its text ends (null when it reaches the end of the block) and
// the 48 bits its slot keeps. A minus sign right after it starts the next number, as in the
// main loop. A word that is no decimal word (a value of 2^44 / 10^6 or more, say) goes to
// `keep`, which gives its slot, or refuses it with a null end.
struct read_slot {
    const unsigned char* stop;
    std::uint64_t slot;
};

template <detail::text_lengths Lengths, class Keep>
inline read_slot read_coordinate(const unsigned char* p, const unsigned char* e, Keep& keep,
                                 unsigned& long_texts) {
    coordinate_word word;
    const unsigned char* stop = detail::scan_body_number<Lengths>(p, e, word, long_texts);
    if (stop != nullptr && !is_decimal_word(word)) [[unlikely]]
        return keep(stop, word);
    return {stop, record_slot::of_decimal(word)};
}

// The outcome of a body read in its common form: where the main loop goes on, and the
// state its turns would have left there.
struct body_outcome {
    const unsigned char* resume;
    int vertex;
    int component;
    bool in_angle;
};

// The turns of the body follow three steps, by the state: outside brackets a '<' opens a
// corner; inside, each number fills the next component; with three components a '>' closes
// the corner. Blanks, tabs, line feeds and commas in between are dropped. Any other
// character stops the run before it, and the main loop reads it. The numbers go to `slots`,
// 6 bytes each (the 48 bits of a record's slot), the words that are no decimal words
// through `keep` (see read_coordinate). Each is stored as 8 bytes, its two highest zero, in
// one store rather than two: they reach into the next slot, stored after it, and after the
// last one into the two bytes that follow `slots` for that (a fresh record's slots are
// zero, so a body left off after any number leaves the next slot as it was).
//
// What limits the speed here is the chain from one number to the next: where a number
// starts depends on where the one before ended. The separators are passed over with
// branches, which the processor predicts (the same few patterns recur), rather than with
// arithmetic on the bytes, which would put each of their loads into that chain.
template <detail::text_lengths Lengths, class Keep>
inline body_outcome read_body(const unsigned char* p, const unsigned char* e, unsigned char* slots,
                              Keep& keep, unsigned& long_texts) {
    const unsigned char* resume = p;  // after the last character taken
#pragma GCC unroll 3
    for (int vertex = 0; vertex < 3; ++vertex) {
        const unsigned char* q = skip_separators(resume);
        if (*q != '<') return {resume, vertex, 0, false};
        resume = q + 1;
#pragma GCC unroll 3
        for (int component = 0; component < 3; ++component) {
            q = skip_separators(resume);
            const read_slot number = read_coordinate<Lengths>(q, e, keep, long_texts);
            if (number.stop == nullptr) return {resume, vertex, component, true};
            store_little_64(slots + triangle_rec::slot_bytes * (3 * vertex + component),
                            number.slot);
            resume = number.stop;
        }
        q = skip_separators(resume);
        if (*q != '>') return {resume, vertex, 3, true};
        resume = q + 1;
    }
    return {resume, 3, 0, false};
}

// read_body with mixed lengths, out of line, so that the loop of find_bodies holds in its
// registers only what the common ways, with six decimals and with steady lengths, need.
template <class Keep>
[[gnu::noinline]] body_outcome read_mixed_body(const unsigned char* p, const unsigned char* e,
                                               unsigned char* slots, Keep& keep) {
    unsigned long_texts = 0;
    return read_body<detail::text_lengths::mixed>(p, e, slots, keep, long_texts);
}

// read_body with the lengths the watch has seen lately.
template <class Keep>
inline body_outcome read_body(const unsigned char* p, const unsigned char* e, unsigned char* slots,
                              Keep& keep, text_length_watch& watch) {
    unsigned long_texts = 0;
    body_outcome b;
    switch (watch.lengths()) {
        case detail::text_lengths::six_decimals:
            b = read_body<detail::text_lengths::six_decimals>(p, e, slots, keep, long_texts);
            break;
        case detail::text_lengths::steady:
            b = read_body<detail::text_lengths::steady>(p, e, slots, keep, long_texts);
            break;
        default:
            b = read_mixed_body(p, e, slots, keep);
            break;
    }
    watch.body_read(long_texts);
    return b;
}

// The body at the source's position, read by the scan itself, with the given lengths. Out of
// line, so that take_triangle_body, which mostly takes a body found ahead, saves no more
// registers than that needs.
template <detail::text_lengths Lengths>
[[gnu::noinline]] void read_own_body(scan_state& st, char_source& src) {
    const unsigned char* const p = src.pos();
    // A double goes to the group's table, as the main loop would store it.
    auto keep = [&st](const unsigned char* stop, coordinate_word word) {
        return read_slot{stop, st.group.slot_of(word)};
    };
    unsigned long_texts = 0;
    const body_outcome b =
        read_body<Lengths>(p, src.end(), st.group.back().slots, keep, long_texts);
    st.lengths.body_read(long_texts);
    src.note_read_itself(static_cast<std::size_t>(b.resume - p));
    st.angle_depth = b.in_angle;
    st.vertex_index = b.vertex;
    st.component_index = b.component;
    src.advance_to(b.resume);
}

}  // namespace

void find_bodies(const unsigned char* first, const unsigned char* last,
                 std::vector<found_body>& out, std::vector<coordinate_word>& doubles,
                 const annotation_watch* watch, text_length_watch* lengths_seen) {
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
        auto keep = [&doubles](const unsigned char* stop, coordinate_word word) {
            doubles.push_back(word);
            return read_slot{stop, record_slot::of_double(doubles.size() - 1)};
        };
        const body_outcome b = read_body(start, last, body.slots, keep, lengths);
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
    // The choice of lengths made here, and not by the read_body that takes the watch: there
    // the watch would go through memory once more for every body (0.9% more instructions on
    // the "%.6f" mesh, 2.5% on the mixed one).
    switch (st.lengths.lengths()) {
        case detail::text_lengths::six_decimals:
            read_own_body<detail::text_lengths::six_decimals>(st, src);
            return;
        case detail::text_lengths::steady:
            read_own_body<detail::text_lengths::steady>(st, src);
            return;
        case detail::text_lengths::mixed:
            read_own_body<detail::text_lengths::mixed>(st, src);
            return;
    }
}

}  // namespace trelquin
