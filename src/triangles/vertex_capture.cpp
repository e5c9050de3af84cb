#include "triangles/vertex_capture.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr std::array<bool, 256> is_separator = [] {
    std::array<bool, 256> t{};
    t[' '] = t[','] = t['\t'] = t['\n'] = true;
    return t;
}();

inline const unsigned char* skip_separators(const unsigned char* p) {
    // Mostly ", " between two numbers, or nothing: one test for both, then one for the end.
    std::uint16_t two;
    std::memcpy(&two, p, 2);
    if (two == (',' | (' ' << 8))) p += 2;
    if (!is_separator[*p]) [[likely]]
        return p;
    if (!is_separator[p[1]]) return p + 1;
#if defined(__SSE2__)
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
    while (is_separator[*p])
        ++p;
    return p;
#endif
}

// A short number read at p: where its text ends (null when it has another form) and the
// 48 bits its slot keeps. A minus sign right after it starts the next number, as in the
// main loop.
struct read_slot {
    const unsigned char* stop;
    std::uint64_t slot;
};

inline read_slot read_coordinate(const unsigned char* p, const unsigned char* e) {
    constexpr std::uint64_t low_48 = (std::uint64_t{1} << 48) - 1;
    std::uint32_t whole;
    std::uint32_t fraction;
    bool negative;
    if (const unsigned char* stop = detail::scan_digit_number(p, e, whole, fraction, negative))
        [[likely]]
        return {stop, digit_word(whole, fraction, negative) & low_48};
    // Six or seven digits before the point: the short reader, its digits kept scaled.
    detail::short_number number;
    if (const unsigned char* stop = detail::scan_short_number(p, e, number);
        stop != nullptr && number.decimals <= 6)
        return {stop, decimal_word(number.digits, number.decimals, number.negative) & low_48};
    return {nullptr, 0};
}

constexpr std::uint64_t low_48 = (std::uint64_t{1} << 48) - 1;

// The number read at q: from the numbers found ahead when they hold one that starts there,
// else read now. The cursor moves past the numbers before q.
inline read_slot take_coordinate(const unsigned char* q, const unsigned char* e,
                                 found_cursor& found) {
    const found_number* f = found.next;
    if (f != found.end) [[likely]] {
        if (f->start < q) {
            // Mostly a few numbers behind (those of a texture, say): a step at a time, then
            // in steps that double, and a search of the last one.
            std::ptrdiff_t step = 1;
            const found_number* from = f;
            while (found.end - f > step && f[step].start < q) {
                from = f + step;
                f += step;
                step *= 2;
            }
            const found_number* to = found.end - f > step ? f + step + 1 : found.end;
            f = std::lower_bound(from, to, q, [](const found_number& n, const unsigned char* at) {
                return n.start < at;
            });
        }
        if (f != found.end && f->start == q) [[likely]] {
            found.next = f + 1;
            return {q + (f->packed >> 48), f->packed & low_48};
        }
        found.next = f;
    }
    return read_coordinate(q, e);
}

// The characters that may start a number, and those after which the body's numbers start.
constexpr std::array<bool, 256> starts_number = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    t['-'] = t['.'] = true;
    return t;
}();
constexpr std::array<bool, 256> before_number = [] {
    std::array<bool, 256> t = is_separator;
    t['<'] = true;
    return t;
}();

// The number at q and those that follow it at once, each after the one before (as in
// "1-2"), into out; returns where to look on.
const unsigned char* find_at(const unsigned char* q, const unsigned char* last,
                             std::vector<found_number>& out) {
    for (;;) {
        const read_slot n = read_coordinate(q, last);
        if (n.stop == nullptr) return q + 1;
        out.push_back({q, n.slot | (static_cast<std::uint64_t>(n.stop - q) << 48)});
        q = n.stop;
        if (*q != '-') return q;
    }
}

}  // namespace

void find_coordinates(const unsigned char* first, const unsigned char* last,
                      std::vector<found_number>& out) {
    out.clear();
    // Where a number of a body can start: a number character after a separator or '<',
    // and at the start of the block, whatever the block before ended in. No such place
    // lies inside a number text, which holds number characters only.
    const unsigned char* resume = first;  // below it, every place has been looked at
#if defined(__SSE2__)
    for (const unsigned char* p = first; p < last; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        const __m128i digit = _mm_sub_epi8(x, _mm_set1_epi8('0'));
        const __m128i number =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8('.'))));
        const __m128i after =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(y, _mm_set1_epi8(' ')),
                                                   _mm_cmpeq_epi8(y, _mm_set1_epi8(','))),
                                      _mm_or_si128(_mm_cmpeq_epi8(y, _mm_set1_epi8('\n')),
                                                   _mm_cmpeq_epi8(y, _mm_set1_epi8('\t')))),
                         _mm_cmpeq_epi8(y, _mm_set1_epi8('<')));
        unsigned places = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(number, after)));
        if (p == first) places |= static_cast<unsigned>(starts_number[*p]);
        if (last - p < 16) places &= (1u << (last - p)) - 1;  // not past the block
        while (places != 0) {
            const unsigned char* q = p + std::countr_zero(places);
            places &= places - 1;
            if (q >= resume) resume = find_at(q, last, out);
        }
    }
#else
    for (const unsigned char* p = first; p < last; ++p) {
        if (p >= resume && starts_number[*p] && (p == first || before_number[p[-1]]))
            resume = find_at(p, last, out);
    }
#endif
}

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
                                        const unsigned char* e, found_cursor& found) {
    triangle_rec& rec = st.group.back();
    // The state the turns leave when the run stops before the character at `resume`.
    auto stop_at = [&st](const unsigned char* resume, int vertex, int component, bool in_angle) {
        st.angle_depth = in_angle;
        st.vertex_index = vertex;
        st.component_index = component;
        return resume;
    };
    const unsigned char* resume = p;  // after the last character taken
#pragma GCC unroll 3
    for (int vertex = 0; vertex < 3; ++vertex) {
        const unsigned char* q = skip_separators(resume);
        if (*q != '<') return stop_at(resume, vertex, 0, false);
        resume = q + 1;
#pragma GCC unroll 3
        for (int component = 0; component < 3; ++component) {
            q = skip_separators(resume);
            const read_slot number = take_coordinate(q, e, found);
            if (number.stop == nullptr) return stop_at(resume, vertex, component, true);
            rec.set_slot(3 * vertex + component, number.slot);
            resume = number.stop;
        }
        q = skip_separators(resume);
        if (*q != '>') return stop_at(resume, vertex, 3, true);
        resume = q + 1;
    }
    return stop_at(resume, 3, 0, false);
}

}  // namespace trelquin
