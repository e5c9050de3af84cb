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

// The letters and '_' among the sixteen lanes of x, as lanes of all ones. Bytes from 0x80 up
// stay above 'z' with the 0x20 bit set, and so are no letters.
template <class V>
inline V word_bytes(V x) {
    return in_range<'a', 'z'>(x | V::splat(0x20)) | (x == V::splat('_'));
}

// The bytes among the sixteen x that end a run while braces only count, as lanes of all ones:
// '#', '/' and a 't' that starts a word, each beside the byte of `before` in its place.
template <class V>
inline V counted_run_stop_bytes(V x, V before) {
    const V marks = (x == V::splat('#')) | (x == V::splat('/'));
    return marks | and_not(word_bytes(before), x == V::splat('t'));
}

// quiet_run_end sixteen bytes at a time, each byte looked at beside the one before it. The
// loads may reach past `e`, into the padding after the block; what lies there is masked off.
// Nothing before p is read: in the first sixteen the byte before each is the one loaded
// beside it, and a zero byte before the first, which is no letter (a 't' at p begins a turn
// whatever stands before it).
template <class V>
inline const unsigned char* quiet_run_end_wide(const unsigned char* p, const unsigned char* e) {
    const unsigned char* q = p;
    V x = V::load(q);
    V before = x.shifted_up();
    for (;;) {
        const V braces = (x == V::splat('{')) | (x == V::splat('}'));
        unsigned hits = (braces | counted_run_stop_bytes(x, before)).mask();
        if (e - q < 16) hits &= (1u << (e - q)) - 1;
        if (hits != 0) return q + std::countr_zero(hits);
        q += 16;
        if (q >= e) break;
        x = V::load(q);
        before = V::load(q - 1);
    }
    return word_reaching_the_end(p, e);
}

// quiet_run_end_counting_braces sixteen bytes at a time, as quiet_run_end_wide, the braces
// counted in a byte for each of the sixteen places: the '{' in one, the '}' in another. A
// count is added up, and started again, before it can pass 255, and at the end of the run
// for the places before its end. The loads may reach past `e`, into the padding.
template <class V>
inline const unsigned char* quiet_run_end_counting_braces_wide(const unsigned char* p,
                                                               const unsigned char* e,
                                                               std::int64_t& depth) {
    const V open = V::splat('{');
    const V close = V::splat('}');
    V opens = V::zero();
    V closes = V::zero();
    std::int64_t moved = 0;
    int windows = 0;
    const unsigned char* q = p;
    V x = V::load(q);
    V before = x.shifted_up();
    for (;;) {
        unsigned hits = counted_run_stop_bytes(x, before).mask();
        const std::ptrdiff_t left = e - q;
        if (left < 16) hits &= (1u << left) - 1;
        if (hits != 0 || left <= 16) {
            // The last sixteen: only the braces before the end of the run count.
            const int n = hits != 0 ? std::countr_zero(hits) : static_cast<int>(left);
            const V counted = V::first(n);
            opens = opens - (counted & (x == open));
            closes = closes - (counted & (x == close));
            depth += moved + opens.sum() - closes.sum();
            return hits != 0 ? q + n : word_reaching_the_end(p, e);
        }
        // A test gives all ones, -1, where it holds: subtracted, it counts one.
        opens = opens - (x == open);
        closes = closes - (x == close);
        if (++windows == 255) {
            moved += opens.sum() - closes.sum();
            opens = V::zero();
            closes = V::zero();
            windows = 0;
        }
        q += 16;
        x = V::load(q);
        before = V::load(q - 1);
    }
}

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

// The stars among the 16 bytes at q that a '/' follows: all ones in their lanes.
template <class V>
inline V star_slashes(const unsigned char* q) {
    return (V::load(q) == V::splat('*')) & (V::load(q + 1) == V::splat('/'));
}

// Four tests of sixteen bytes, at q, q + 16, q + 32 and q + 48 (all ones in the lanes where
// one holds), as one mask of 64 bits, the first byte lowest; 0 when none holds, found from
// the four together, so that the common case takes no mask apart.
template <class V, class Test>
inline std::uint64_t hits_of_64(const unsigned char* q, Test test) {
    const V a = test(q);
    const V b = test(q + 16);
    const V c = test(q + 32);
    const V d = test(q + 48);
    if (!((a | b) | (c | d)).any()) return 0;
    return std::uint64_t{a.mask()} | std::uint64_t{b.mask()} << 16 | std::uint64_t{c.mask()} << 32 |
           std::uint64_t{d.mask()} << 48;
}

// comment_close from the first star on, 64 pairs at a time while they all end before `e`,
// then sixteen at a time, each byte loaded beside the one after it: the stars that stand
// alone (a comment's lines may each begin with one) cost no stop each. Up to the first star
// the system's memchr goes faster. The loads of the last sixteen may reach past `e`, into
// the padding; the pairs that do not end before e are masked off.
template <class V>
inline const unsigned char* comment_close_wide(const unsigned char* p, const unsigned char* e) {
    if (e - p < 2) return nullptr;
    const auto* star =
        static_cast<const unsigned char*>(std::memchr(p, '*', static_cast<std::size_t>(e - 1 - p)));
    if (star == nullptr) return nullptr;
    if (star[1] == '/') return star;
    p = star + 1;
    for (; e - p >= 65; p += 64)
        if (const std::uint64_t hits = hits_of_64<V>(p, star_slashes<V>))
            return p + std::countr_zero(hits);
    for (; e - p >= 2; p += 16) {
        unsigned hits = star_slashes<V>(p).mask();
        if (e - p - 1 < 16) hits &= (1u << (e - p - 1)) - 1;
        if (hits != 0) return p + std::countr_zero(hits);
    }
    return nullptr;
}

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

// The bytes of 32 from q equal to c, one bit each, the first lowest.
template <class V>
inline std::uint64_t equal_bytes_32(const unsigned char* q, unsigned char c) {
    const V wanted = V::splat(c);
    return std::uint64_t{(V::load(q) == wanted).mask()} |
           std::uint64_t{(V::load(q + 16) == wanted).mask()} << 16;
}

// The line feeds among the 16 bytes at q that no "//" follows: all ones in their lanes.
template <class V>
inline V feeds_without_comments(const unsigned char* q) {
    const V slash = V::splat('/');
    return and_not((V::load(q + 1) == slash) & (V::load(q + 2) == slash),
                   V::load(q) == V::splat('\n'));
}

// The last line feed in [p, e), or null: sixteen bytes at a time from e back.
template <class V>
inline const unsigned char* last_feed(const unsigned char* p, const unsigned char* e) {
    for (; e - p >= 16; e -= 16) {
        const unsigned feeds = (V::load(e - 16) == V::splat('\n')).mask();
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
template <class V>
inline const unsigned char* line_comments_end_wide(const unsigned char* p, const unsigned char* e,
                                                   const unsigned char*& inside) {
    const unsigned char* q = p;
    for (; e - q >= 66; q += 64)
        if (const std::uint64_t ends = hits_of_64<V>(q, feeds_without_comments<V>))
            return q + std::countr_zero(ends) + 1;
    for (; q < e; q += 31) {
        std::uint64_t feeds = equal_bytes_32<V>(q, '\n') & 0x7FFFFFFF;
        const std::uint64_t slashes = equal_bytes_32<V>(q + 1, '/');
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
    const unsigned char* feed = last_feed<V>(p, e);
    inside = feed != nullptr ? feed + 3 : p;
    return nullptr;
}

}  // namespace detail

// Inside a line comment, from p (within the block [.., e) that the padding follows): right
// after the line feed that ends it, and so on past every line comment that begins right
// after such a line feed with "//" whole in the block: right after the first line feed not
// followed so. Null when the block ends before that line feed; `inside` is then a place in
// [p, e] within the last of those comments, from which the search goes on in the next block.
inline const unsigned char* line_comments_end(const unsigned char* p, const unsigned char* e,
                                              const unsigned char*& inside) {
    if constexpr (simd::native_is_wide) {
        return detail::line_comments_end_wide<simd::u8x16<>>(p, e, inside);
    } else {
        return detail::line_comments_end_narrow(p, e, inside);
    }
}

// Inside a block comment, from p (within the block [.., e) that the padding follows): the
// '*' of the first "*/" whose two characters both lie in [p, e), or null when there is none.
inline const unsigned char* comment_close(const unsigned char* p, const unsigned char* e) {
    if constexpr (simd::native_is_wide) {
        return detail::comment_close_wide<simd::u8x16<>>(p, e);
    } else {
        return detail::comment_close_narrow(p, e);
    }
}

// From p, where a turn begins (p < e, within the block [.., e) that the padding follows),
// while no triangle is open and no number would be stored: the first place where a turn's
// character may change the state, or the start of a word that reaches e, or e. The turns
// before it change nothing.
inline const unsigned char* quiet_run_end(const unsigned char* p, const unsigned char* e) {
    if constexpr (simd::native_is_wide) {
        return detail::quiet_run_end_wide<simd::u8x16<>>(p, e);
    } else {
        return detail::quiet_run_end_narrow(p, e);
    }
}

// quiet_run_end while besides no group exists, nothing is pending and no directive is in
// force: the braces are no stops, and what they do to the depth is added to `depth`, for
// those before the place returned.
inline const unsigned char* quiet_run_end_counting_braces(const unsigned char* p,
                                                          const unsigned char* e,
                                                          std::int64_t& depth) {
    if constexpr (simd::native_is_wide) {
        return detail::quiet_run_end_counting_braces_wide<simd::u8x16<>>(p, e, depth);
    } else {
        return detail::quiet_run_end_counting_braces_narrow(p, e, depth);
    }
}

}  // namespace trelquin
