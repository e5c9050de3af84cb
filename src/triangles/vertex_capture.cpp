#include "triangles/vertex_capture.hpp"

#include <bit>
#include <cstdint>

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
constexpr bool is_separator[256] = {
    false, false, false, false, false, false, false, false, false, true,  true,  false,
    false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, true,  false, false, false,
    false, false, false, false, false, false, false, false, true,
};

inline const unsigned char* skip_separators(const unsigned char* p) {
    // Mostly one or two: ", " between two numbers.
    p += is_separator[*p];
    p += is_separator[*p];
    while (is_separator[*p])
        ++p;
    return p;
}

// The state that the turns of a body left, and where the main loop goes on.
struct body_end {
    int vertex = 0;
    int component = 0;
    bool in_angle = false;
};

inline const unsigned char* finish_body(scan_state& st, const body_end& b, const unsigned char* p) {
    st.angle_depth = b.in_angle;
    st.vertex_index = b.vertex;
    st.component_index = b.component;
    return p;
}

// One character at a time: for a body near the end of the block, and where the wide
// classification below is not available.
const unsigned char* take_body_bytewise(scan_state& st, const unsigned char* p,
                                        const unsigned char* e) {
    coordinate_word* const coords = st.group.back().coords;
    body_end b;
    for (; b.vertex < 3; ++b.vertex) {
        p = skip_separators(p);
        if (*p != '<') break;
        ++p;
        b.in_angle = true;
        for (b.component = 0; b.component < 3; ++b.component) {
            p = skip_separators(p);
            std::uint64_t scaled;
            bool negative;
            const unsigned char* stop = detail::scan_micro_number(p, e, scaled, negative);
            if (stop == nullptr) break;
            coords[3 * b.vertex + b.component] = scaled_decimal_word(scaled, negative);
            p = stop;
        }
        if (b.component < 3) break;
        p = skip_separators(p);
        if (*p != '>') break;
        ++p;
        b.in_angle = false;
        b.component = 0;
    }
    return finish_body(st, b, p);
}

#if defined(__SSE2__)

// The bytes of a window of the block sorted into the classes that a common body holds, one
// bit per byte (bit i for byte i).
struct window_classes {
    static constexpr int size = 128;
    std::uint64_t number[2] = {};     // '-', '.', '0' to '9'
    std::uint64_t open[2] = {};       // '<'
    std::uint64_t close[2] = {};      // '>'
    std::uint64_t separator[2] = {};  // blank, tab, line feed, comma
};

inline window_classes classify_window(const unsigned char* p) {
    window_classes w;
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    for (int i = 0; i < window_classes::size / 16; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i d = _mm_sub_epi8(x, zero_char);
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
        const __m128i number =
            _mm_or_si128(digit, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')),
                                             _mm_cmpeq_epi8(x, _mm_set1_epi8('-'))));
        const __m128i separator =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8(','))),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\t')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
        const int half = i / 4;
        const int shift = 16 * (i % 4);
        auto bits = [&](__m128i m) {
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m)))
                   << shift;
        };
        w.number[half] |= bits(number);
        w.separator[half] |= bits(separator);
        w.open[half] |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('<')));
        w.close[half] |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('>')));
    }
    return w;
}

inline bool has_bit(const std::uint64_t (&mask)[2], int i) {
    return ((mask[i >> 6] >> (i & 63)) & 1) != 0;
}

// The same turns as take_body_bytewise, with the separators passed over by the classes of
// a whole window: the places of the brackets and of the numbers' first characters are known
// at once, so one number is read without waiting for the end of the one before.
const unsigned char* take_body_by_window(scan_state& st, const unsigned char* p,
                                         const unsigned char* e) {
    const window_classes w = classify_window(p);
    // Only the bytes before the first one of another class can belong to the run.
    std::uint64_t in_run[2];
    {
        const std::uint64_t other0 = ~(w.number[0] | w.open[0] | w.close[0] | w.separator[0]);
        const std::uint64_t other1 = ~(w.number[1] | w.open[1] | w.close[1] | w.separator[1]);
        in_run[0] = other0 != 0 ? (other0 & -other0) - 1 : ~std::uint64_t{0};
        in_run[1] = other0 != 0 ? 0 : other1 != 0 ? (other1 & -other1) - 1 : ~std::uint64_t{0};
    }
    // A number starts at a number character after one of another kind; the byte before the
    // window is the opening brace.
    std::uint64_t first[2];
    first[0] = w.number[0] & ~(w.number[0] << 1);
    first[1] = w.number[1] & ~((w.number[1] << 1) | (w.number[0] >> 63));
    std::uint64_t token[2] = {(first[0] | w.open[0] | w.close[0]) & in_run[0],
                              (first[1] | w.open[1] | w.close[1]) & in_run[1]};
    auto next_token = [&]() -> int {
        if (token[0] != 0) {
            const int i = std::countr_zero(token[0]);
            token[0] &= token[0] - 1;
            return i;
        }
        if (token[1] != 0) {
            const int i = 64 + std::countr_zero(token[1]);
            token[1] &= token[1] - 1;
            return i;
        }
        return -1;
    };

    coordinate_word* const coords = st.group.back().coords;
    body_end b;
    const unsigned char* resume = p;  // after the last character taken
    for (; b.vertex < 3; ++b.vertex) {
        int i = next_token();
        if (i < 0 || !has_bit(w.open, i)) break;
        resume = p + i + 1;
        b.in_angle = true;
        for (b.component = 0; b.component < 3; ++b.component) {
            i = next_token();
            if (i < 0 || !has_bit(first, i)) break;
            std::uint64_t scaled;
            bool negative;
            const unsigned char* stop = detail::scan_micro_number(p + i, e, scaled, negative);
            if (stop == nullptr) break;
            coords[3 * b.vertex + b.component] = scaled_decimal_word(scaled, negative);
            resume = stop;
            if (*stop == '-') {
                // Another number follows at once, without a first character of its own:
                // the main loop reads it.
                ++b.component;
                return finish_body(st, b, resume);
            }
        }
        if (b.component < 3) break;
        i = next_token();
        if (i < 0 || !has_bit(w.close, i)) break;
        resume = p + i + 1;
        b.in_angle = false;
        b.component = 0;
    }
    return finish_body(st, b, resume);
}

#endif

}  // namespace

const unsigned char* take_triangle_body(scan_state& st, const unsigned char* p,
                                        const unsigned char* e) {
#if defined(__SSE2__)
    if (e - p >= window_classes::size) return take_body_by_window(st, p, e);
#endif
    return take_body_bytewise(st, p, e);
}

}  // namespace trelquin
