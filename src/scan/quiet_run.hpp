// Scene text outside triangle bodies, passed over at once up to where a turn can matter; and
// the searches for the end of a block comment and of a run of line comments.
//
// While no triangle is open and no number would be stored (a '<' of the last body left open
// lets numbers in after it), the turns of the main loop change nothing but at a few
// characters: a brace (a body may start, a texture be captured, a group close), '#' (the
// directive mark), '/' (a comment, or one more character taken) and a 't' read as a turn's
// character (a keyword). Angle brackets change nothing while no triangle is open, number
// characters are dropped, and so are every other character and the words. The pending
// keywords add nothing to that list: they only wait for the next '{'.
//
// A 't' is a turn's character when it starts a word: the turns take a word, a run of
// letters and '_', at once from its first character, and a 't' inside the run goes with it.
// From a place where a turn begins, a 't' that follows anything but a letter or '_' starts
// a word (each other character is a turn of its own). A word may go on in the next block: so
// the run passed over ends before a word that reaches the end of the block, and the main
// loop's turn takes that word across the block end.
//
// While besides no group exists, nothing is pending and no directive is in force, a brace
// does nothing but move the depth: a '{' opens no body, and a '}' that brings the depth to 0
// has no group to close and no directive to end. The braces are then no stops: the run goes
// on past them and adds up what they do to the depth, in any order the same. Most braces of
// a scene stand so, in the objects between the groups of triangles.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/simd.hpp"
#include "scan/char_classes.hpp"

namespace trelquin {

namespace detail {

// The characters that end a run while braces only count: see above.
inline constexpr std::array<bool, 256> counted_run_stops = [] {
    std::array<bool, 256> t{};
    t['#'] = true;
    t['/'] = true;
    return t;
}();

// What a brace does to the depth: +1, -1, and 0 for every other character.
inline constexpr std::array<signed char, 256> brace_steps = [] {
    std::array<signed char, 256> t{};
    t['{'] = 1;
    t['}'] = -1;
    return t;
}();

// Characters whose turn may change the state outside triangle bodies: those, and the braces.
inline constexpr std::array<bool, 256> quiet_stops = [] {
    std::array<bool, 256> t = counted_run_stops;
    t['{'] = true;
    t['}'] = true;
    return t;
}();

// The start of the word that reaches `last` from after `first`, or `last` when none does.
inline const unsigned char* word_reaching_the_end(const unsigned char* first,
                                                  const unsigned char* last) {
    const unsigned char* q = last;
    while (q != first && word_chars[q[-1]])
        --q;
    return q;
}

// quiet_run_end a byte at a time.
inline const unsigned char* quiet_run_end_narrow(const unsigned char* p, const unsigned char* e) {
    if (quiet_stops[*p] || *p == 't') return p;
    for (const unsigned char* q = p + 1; q != e; ++q) {
        const unsigned char c = *q;
        if (quiet_stops[c] || (c == 't' && !word_chars[q[-1]])) return q;
    }
    return word_reaching_the_end(p, e);
}

// quiet_run_end_counting_braces a byte at a time.
inline const unsigned char* quiet_run_end_counting_braces_narrow(const unsigned char* p,
                                                                 const unsigned char* e,
                                                                 std::int64_t& depth) {
    if (counted_run_stops[*p] || *p == 't') return p;
    std::int64_t moved = brace_steps[*p];
    const unsigned char* q = p + 1;
    for (; q != e; ++q) {
        const unsigned char c = *q;
        if (counted_run_stops[c] || (c == 't' && !word_chars[q[-1]])) break;
        moved += brace_steps[c];
    }
    depth += moved;  // no brace stands in a word, so none in one that reaches the end
    return q != e ? q : word_reaching_the_end(p, e);
}

#if defined(TRELQUIN_SSE2)
// The letters and '_' among 16 bytes, as bytes of all ones. Bytes from 0x80 up are negative
// in the signed comparisons, and so are no letters.
inline __m128i word_bytes(__m128i x) {
    const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    return _mm_or_si128(letter, _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
}

// The bytes among the sixteen x that end a run while braces only count, as bytes of all ones:
// '#', '/' and a 't' that starts a word, each beside the byte of `before` in its place.
inline __m128i counted_run_stop_bytes(__m128i x, __m128i before) {
    const __m128i marks =
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('#')), _mm_cmpeq_epi8(x, _mm_set1_epi8('/')));
    const __m128i keyword =
        _mm_andnot_si128(word_bytes(before), _mm_cmpeq_epi8(x, _mm_set1_epi8('t')));
    return _mm_or_si128(marks, keyword);
}

// quiet_run_end sixteen bytes at a time, each byte looked at beside the one before it. The
// loads may reach past `e`, into the padding after the block; what lies there is masked off.
// Nothing before p is read: in the first sixteen the byte before each is the one loaded
// beside it, and a zero byte before the first, which is no letter (a 't' at p begins a turn
// whatever stands before it).
inline const unsigned char* quiet_run_end_wide(const unsigned char* p, const unsigned char* e) {
    const unsigned char* q = p;
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i before = _mm_slli_si128(x, 1);
    for (;;) {
        const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('{')),
                                            _mm_cmpeq_epi8(x, _mm_set1_epi8('}')));
        unsigned hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(braces, counted_run_stop_bytes(x, before))));
        if (e - q < 16) hits &= (1u << (e - q)) - 1;
        if (hits != 0) return q + std::countr_zero(hits);
        q += 16;
        if (q >= e) break;
        x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 1));
    }
    return word_reaching_the_end(p, e);
}

// The sum of the 16 byte counts.
inline std::int64_t sum_of_bytes(__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}

// quiet_run_end_counting_braces sixteen bytes at a time, as quiet_run_end_wide, the braces
// counted in a byte for each of the sixteen places: the '{' in one, the '}' in another. A
// count is added up, and started again, before it can pass 255, and at the end of the run
// for the places before its end. The loads may reach past `e`, into the padding.
inline const unsigned char* quiet_run_end_counting_braces_wide(const unsigned char* p,
                                                               const unsigned char* e,
                                                               std::int64_t& depth) {
    const __m128i place = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    __m128i opens = _mm_setzero_si128();
    __m128i closes = _mm_setzero_si128();
    std::int64_t moved = 0;
    int windows = 0;
    const unsigned char* q = p;
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i before = _mm_slli_si128(x, 1);
    for (;;) {
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(counted_run_stop_bytes(x, before)));
        const std::ptrdiff_t left = e - q;
        if (left < 16) hits &= (1u << left) - 1;
        if (hits != 0 || left <= 16) {
            // The last sixteen: only the braces before the end of the run count.
            const int n = hits != 0 ? std::countr_zero(hits) : static_cast<int>(left);
            const __m128i counted = _mm_cmplt_epi8(place, _mm_set1_epi8(static_cast<char>(n)));
            opens = _mm_sub_epi8(opens, _mm_and_si128(counted, _mm_cmpeq_epi8(x, open)));
            closes = _mm_sub_epi8(closes, _mm_and_si128(counted, _mm_cmpeq_epi8(x, close)));
            depth += moved + sum_of_bytes(opens) - sum_of_bytes(closes);
            return hits != 0 ? q + n : word_reaching_the_end(p, e);
        }
        // A comparison gives all ones, -1, where it holds: subtracted, it counts one.
        opens = _mm_sub_epi8(opens, _mm_cmpeq_epi8(x, open));
        closes = _mm_sub_epi8(closes, _mm_cmpeq_epi8(x, close));
        if (++windows == 255) {
            moved += sum_of_bytes(opens) - sum_of_bytes(closes);
            opens = _mm_setzero_si128();
            closes = _mm_setzero_si128();
            windows = 0;
        }
        q += 16;
        x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 1));
    }
}
#endif

// comment_close a pair at a time: each '*' that memchr finds, beside the byte after it.
inline const unsigned char* comment_close_narrow(const unsigned char* p, const unsigned char* e) {
    while (e - p >= 2) {
        const auto* star = static_cast<const unsigned char*>(
            std::memchr(p, '*', static_cast<std::size_t>(e - 1 - p)));
        if (star == nullptr) return nullptr;
        if (star[1] == '/') return star;
        p = star + 1;
    }
    return nullptr;
}

#if defined(TRELQUIN_SSE2)
// The stars among the 16 bytes at q that a '/' follows: all ones in their bytes.
inline __m128i star_slashes(const unsigned char* q) {
    return _mm_and_si128(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), _mm_set1_epi8('*')),
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1)),
                       _mm_set1_epi8('/')));
}

// Four tests of sixteen bytes, at q, q + 16, q + 32 and q + 48 (all ones in the bytes where
// one holds), as one mask of 64 bits, the first byte lowest; 0 when none holds, found from
// the four together, so that the common case takes no mask apart.
template <class Test>
inline std::uint64_t hits_of_64(const unsigned char* q, Test test) {
    const __m128i a = test(q);
    const __m128i b = test(q + 16);
    const __m128i c = test(q + 32);
    const __m128i d = test(q + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) return 0;
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

// comment_close from the first star on, 64 pairs at a time while they all end before `e`,
// then sixteen at a time, each byte loaded beside the one after it: the stars that stand
// alone (a comment's lines may each begin with one) cost no stop each. Up to the first star
// the system's memchr goes faster. The loads of the last sixteen may reach past `e`, into
// the padding; the pairs that do not end before e are masked off.
inline const unsigned char* comment_close_wide(const unsigned char* p, const unsigned char* e) {
    if (e - p < 2) return nullptr;
    const auto* star =
        static_cast<const unsigned char*>(std::memchr(p, '*', static_cast<std::size_t>(e - 1 - p)));
    if (star == nullptr) return nullptr;
    if (star[1] == '/') return star;
    p = star + 1;
    for (; e - p >= 65; p += 64)
        if (const std::uint64_t hits = hits_of_64(p, star_slashes))
            return p + std::countr_zero(hits);
    for (; e - p >= 2; p += 16) {
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(star_slashes(p)));
        if (e - p - 1 < 16) hits &= (1u << (e - p - 1)) - 1;
        if (hits != 0) return p + std::countr_zero(hits);
    }
    return nullptr;
}
#endif

// line_comments_end a line at a time, each line feed found by memchr.
inline const unsigned char* line_comments_end_narrow(const unsigned char* p, const unsigned char* e,
                                                     const unsigned char*& inside) {
    for (;;) {
        const auto* feed = static_cast<const unsigned char*>(
            std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
        if (feed == nullptr) {
            inside = p;
            return nullptr;
        }
        if (e - feed < 3 || feed[1] != '/' || feed[2] != '/') return feed + 1;
        p = feed + 3;
    }
}

#if defined(TRELQUIN_SSE2)
// The bytes of 32 from q equal to c, one bit each, the first lowest.
inline std::uint64_t equal_bytes_32(const unsigned char* q, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    const auto low = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), wanted)));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), wanted)));
    return low | (std::uint64_t{high} << 16);
}

// The line feeds among the 16 bytes at q that no "//" follows: all ones in their bytes.
inline __m128i feeds_without_comments(const unsigned char* q) {
    const auto at = [q](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k)); };
    const __m128i slash = _mm_set1_epi8('/');
    return _mm_andnot_si128(
        _mm_and_si128(_mm_cmpeq_epi8(at(1), slash), _mm_cmpeq_epi8(at(2), slash)),
        _mm_cmpeq_epi8(at(0), _mm_set1_epi8('\n')));
}

// The last line feed in [p, e), or null: sixteen bytes at a time from e back.
inline const unsigned char* last_feed(const unsigned char* p, const unsigned char* e) {
    for (; e - p >= 16; e -= 16) {
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 16)), _mm_set1_epi8('\n'))));
        if (feeds != 0) return e - 16 + (31 - std::countl_zero(feeds));
    }
    for (; e != p; --e)
        if (e[-1] == '\n') return e - 1;
    return nullptr;
}

// line_comments_end 64 bytes at a time while every line feed among them has its two bytes
// after it before `e`, each line feed looked at beside those two bytes: the lines of a run
// of line comments cost no stop each. Then 31 bytes at a time (32 loaded from q + 1, so the
// loads stay within the padding), what lies past e masked off. Where the block ends first,
// the search goes on after the last line feed passed, the third byte after it.
inline const unsigned char* line_comments_end_wide(const unsigned char* p, const unsigned char* e,
                                                   const unsigned char*& inside) {
    const unsigned char* q = p;
    for (; e - q >= 66; q += 64)
        if (const std::uint64_t ends = hits_of_64(q, feeds_without_comments))
            return q + std::countr_zero(ends) + 1;
    for (; q < e; q += 31) {
        std::uint64_t feeds = equal_bytes_32(q, '\n') & 0x7FFFFFFF;
        const std::uint64_t slashes = equal_bytes_32(q + 1, '/');
        std::uint64_t comments = slashes & (slashes >> 1);  // bit h: "//" from q + h + 1
        if (e - q < 33) {
            // Only the line feeds before e count, and a "//" only whole before e.
            const auto n = static_cast<int>(e - q);
            feeds &= (std::uint64_t{1} << n) - 1;
            comments &= n >= 2 ? (std::uint64_t{1} << (n - 2)) - 1 : 0;
        }
        const std::uint64_t ends = feeds & ~comments;
        if (ends != 0) return q + std::countr_zero(ends) + 1;
    }
    // Every line feed passed begins a line comment whole before e.
    const unsigned char* feed = last_feed(p, e);
    inside = feed != nullptr ? feed + 3 : p;
    return nullptr;
}
#endif

}  // namespace detail

// Inside a line comment, from p (within the block [.., e) that the padding follows): right
// after the line feed that ends it, and so on past every line comment that begins right
// after such a line feed with "//" whole in the block: right after the first line feed not
// followed so. Null when the block ends before that line feed; `inside` is then a place in
// [p, e] within the last of those comments, from which the search goes on in the next block.
inline const unsigned char* line_comments_end(const unsigned char* p, const unsigned char* e,
                                              const unsigned char*& inside) {
#if defined(TRELQUIN_SSE2)
    return detail::line_comments_end_wide(p, e, inside);
#else
    return detail::line_comments_end_narrow(p, e, inside);
#endif
}

// Inside a block comment, from p (within the block [.., e) that the padding follows): the
// '*' of the first "*/" whose two characters both lie in [p, e), or null when there is none.
inline const unsigned char* comment_close(const unsigned char* p, const unsigned char* e) {
#if defined(TRELQUIN_SSE2)
    return detail::comment_close_wide(p, e);
#else
    return detail::comment_close_narrow(p, e);
#endif
}

// From p, where a turn begins (p < e, within the block [.., e) that the padding follows),
// while no triangle is open and no number would be stored: the first place where a turn's
// character may change the state, or the start of a word that reaches e, or e. The turns
// before it change nothing.
inline const unsigned char* quiet_run_end(const unsigned char* p, const unsigned char* e) {
#if defined(TRELQUIN_SSE2)
    return detail::quiet_run_end_wide(p, e);
#else
    return detail::quiet_run_end_narrow(p, e);
#endif
}

// quiet_run_end while besides no group exists, nothing is pending and no directive is in
// force: the braces are no stops, and what they do to the depth is added to `depth`, for
// those before the place returned.
inline const unsigned char* quiet_run_end_counting_braces(const unsigned char* p,
                                                          const unsigned char* e,
                                                          std::int64_t& depth) {
#if defined(TRELQUIN_SSE2)
    return detail::quiet_run_end_counting_braces_wide(p, e, depth);
#else
    return detail::quiet_run_end_counting_braces_narrow(p, e, depth);
#endif
}

}  // namespace trelquin
