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

// Reads a short number at p into a coordinate word; null when its text has another form.
inline const unsigned char* read_coordinate(const unsigned char* p, const unsigned char* e,
                                            coordinate_word& word) {
    std::uint32_t whole;
    std::uint32_t fraction;
    bool negative;
    if (const unsigned char* stop = detail::scan_digit_number(p, e, whole, fraction, negative))
        [[likely]] {
        word = digit_word(whole, fraction, negative);
        return stop;
    }
    std::uint64_t scaled;
    if (const unsigned char* stop = detail::scan_micro_number(p, e, scaled, negative)) {
        word = scaled_decimal_word(scaled, negative);
        return stop;
    }
    return nullptr;
}

#if defined(__SSE2__)

// The bytes of a 64-byte window sorted into the classes that a common body holds, one bit
// per byte (bit i for byte i).
struct window_classes {
    std::uint64_t number;     // '-', '.', '0' to '9'
    std::uint64_t open;       // '<'
    std::uint64_t close;      // '>'
    std::uint64_t separator;  // blank, tab, line feed, comma
};

inline window_classes classify_window(const unsigned char* p) {
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    auto masks = [&](int k, window_classes& w) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i d = _mm_sub_epi8(x, zero_char);
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
        const __m128i number = _mm_or_si128(
            digit, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')),
                                _mm_cmpeq_epi8(x, _mm_set1_epi8('-'))));
        const __m128i separator =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8(','))),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\t')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
        auto bits = [k](__m128i m) {
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m)))
                   << (16 * k);
        };
        w.number |= bits(number);
        w.separator |= bits(separator);
        w.open |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('<')));
        w.close |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('>')));
    };
    window_classes w{0, 0, 0, 0};
    masks(0, w);
    masks(1, w);
    masks(2, w);
    masks(3, w);
    return w;
}

#endif

}  // namespace

// The turns of the body follow three steps, by the state: outside brackets a '<' opens a
// corner; inside, each number fills the next component; with three components a '>' closes
// the corner. Blanks, tabs, line feeds and commas in between are dropped. Any other
// character stops the run before it, and the main loop reads it.
const unsigned char* take_triangle_body(scan_state& st, const unsigned char* p,
                                        const unsigned char* e) {
    coordinate_word* const coords = st.group.back().coords;
    int vertex = 0;
    int component = 0;
    bool in_angle = false;
    const unsigned char* resume = p;  // after the last character taken

#if defined(__SSE2__)
    // A window at a time: the places of the brackets and of the numbers' first characters
    // are known at once, so a number is read without waiting for the end of the one before.
    while (e - resume >= 64) {
        const unsigned char* const base = resume;
        const window_classes w = classify_window(base);
        const std::uint64_t other = ~(w.number | w.open | w.close | w.separator);
        // A number starts at a number character after one of another kind; the character
        // before the window was taken already and is no number character.
        const std::uint64_t first = w.number & ~(w.number << 1);
        // Only what comes before the first character of another class can be taken.
        std::uint64_t tokens = (first | w.open | w.close) & (other != 0 ? (other & -other) - 1 : ~std::uint64_t{0});
        while (tokens != 0) {
            const int i = std::countr_zero(tokens);
            tokens &= tokens - 1;
            const unsigned char* const q = base + i;
            if (!in_angle) {
                if (((w.open >> i) & 1) == 0) goto done;
                in_angle = true;
                resume = q + 1;
            } else if (component < 3) {
                if (((first >> i) & 1) == 0) goto done;
                const unsigned char* stop = read_coordinate(q, e, coords[3 * vertex + component]);
                if (stop == nullptr) goto done;
                ++component;
                resume = stop;
                // Another number right after it, without a first character of its own.
                if (*stop == '-') goto done;
            } else {
                if (((w.close >> i) & 1) == 0) goto done;
                in_angle = false;
                component = 0;
                resume = q + 1;
                if (++vertex == 3) goto done;
            }
        }
        if (other != 0) goto done;
        // The whole window was of these classes: what is left of it is separators.
        if (resume < base + 64) resume = base + 64;
    }
#endif

    // Near the end of the block, a character at a time.
    for (;;) {
        const unsigned char* const q = skip_separators(resume);
        if (!in_angle) {
            if (*q != '<') break;
            in_angle = true;
            resume = q + 1;
        } else if (component < 3) {
            const unsigned char* stop = read_coordinate(q, e, coords[3 * vertex + component]);
            if (stop == nullptr) break;
            ++component;
            resume = stop;
            if (*stop == '-') break;
        } else {
            if (*q != '>') break;
            in_angle = false;
            component = 0;
            resume = q + 1;
            if (++vertex == 3) break;
        }
    }
#if defined(__SSE2__)
done:
#endif
    st.angle_depth = in_angle;
    st.vertex_index = vertex;
    st.component_index = component;
    return resume;
}

}  // namespace trelquin
