// The few primitives through which the fast paths look at sixteen bytes at once: which are
// digits (and their values), which belong to a small class of bytes, sixteen nibbles spread
// to a byte each, and the lanes of sixteen bytes (u8x16) over which the scans of scene text,
// the carriage-return drop and the texture fold are written once. Each has a scalar twin of
// the same result, written byte by byte, which every build has and the tests hold the SSE2
// one to. SSE2 is used where the compiler offers it on x86-64, unless the build asks for the
// scalar twins alone (TRELQUIN_NO_SSE2): its kernel moves 64-bit words in and out of the
// registers, which 32-bit x86 has no instruction for. Bit i of a mask, and byte i of a word,
// stand for byte i, on every machine.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64)) && !defined(TRELQUIN_NO_SSE2)
#define TRELQUIN_SSE2 1
#include <emmintrin.h>
#endif

namespace trelquin::simd {

// The digits among sixteen bytes: bit i of `mask` is set where byte i is '0' to '9', and
// nibble i of `values` holds that digit's value (0 where the byte is no digit).
struct digit_lanes {
    std::uint32_t mask;
    std::uint64_t values;
};

namespace scalar {

inline digit_lanes digits_16(const unsigned char* p) {
    digit_lanes d{0, 0};
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned v = static_cast<unsigned>(p[i]) - '0';
        if (v < 10) {
            d.mask |= 1u << i;
            d.values |= std::uint64_t{v} << (4 * i);
        }
    }
    return d;
}

inline std::uint32_t digit_mask_16(const unsigned char* p) {
    std::uint32_t m = 0;
    for (unsigned i = 0; i < 16; ++i)
        m |= static_cast<std::uint32_t>(static_cast<unsigned>(p[i]) - '0' < 10) << i;
    return m;
}

// The bytes among sixteen that equal one of `Bytes`.
template <unsigned char... Bytes>
inline std::uint32_t bytes_among_16(const unsigned char* p) {
    std::uint32_t m = 0;
    for (unsigned i = 0; i < 16; ++i)
        m |= static_cast<std::uint32_t>(((p[i] == Bytes) || ...)) << i;
    return m;
}

}  // namespace scalar

// The sixteen nibbles of w spread to a byte each, nibble i (from the lowest) in byte i (from
// the lowest) of `low` for i below 8, of `high` for the rest.
struct spread_nibbles {
    std::uint64_t low;
    std::uint64_t high;
};

namespace scalar {

inline std::uint64_t spread_nibbles_8(std::uint32_t s) {
    std::uint64_t y = s;
    y = (y | (y << 16)) & 0x0000FFFF0000FFFF;
    y = (y | (y << 8)) & 0x00FF00FF00FF00FF;
    return (y | (y << 4)) & 0x0F0F0F0F0F0F0F0F;
}

inline spread_nibbles spread_nibbles_16(std::uint64_t w) {
    return {spread_nibbles_8(static_cast<std::uint32_t>(w)),
            spread_nibbles_8(static_cast<std::uint32_t>(w >> 32))};
}

// Sixteen bytes in lanes: the algorithms over them are written once, for this kernel and the
// SSE2 one alike. A test gives a lane of all ones where it holds and 0 where it does not; a
// mask takes the top bit of each lane.
struct u8x16 {
    std::array<unsigned char, 16> b;

    static u8x16 load(const unsigned char* p) {
        u8x16 x;
        std::memcpy(x.b.data(), p, 16);
        return x;
    }
    static u8x16 splat(unsigned char c) {
        u8x16 x;
        x.b.fill(c);
        return x;
    }
    static u8x16 zero() { return splat(0); }
    // All ones in the first n lanes (0 to 16), 0 in the others.
    static u8x16 first(int n) {
        u8x16 x;
        for (int i = 0; i < 16; ++i)
            x.b[static_cast<std::size_t>(i)] = i < n ? 0xFF : 0;
        return x;
    }
    void store(unsigned char* p) const { std::memcpy(p, b.data(), 16); }

    // Each lane holding the one before it; 0 in the first.
    u8x16 shifted_up() const {
        u8x16 x;
        x.b[0] = 0;
        for (std::size_t i = 1; i < 16; ++i)
            x.b[i] = b[i - 1];
        return x;
    }
    // Bit i: the top bit of lane i.
    std::uint32_t mask() const {
        std::uint32_t m = 0;
        for (unsigned i = 0; i < 16; ++i)
            m |= static_cast<std::uint32_t>(b[i] >> 7) << i;
        return m;
    }
    // Whether the top bit of any lane is set.
    bool any() const { return mask() != 0; }
    // The sum of the sixteen lanes.
    std::int64_t sum() const {
        std::int64_t s = 0;
        for (const unsigned char c : b)
            s += c;
        return s;
    }

    template <class Op>
    friend u8x16 lanewise(const u8x16& x, const u8x16& y, Op op) {
        u8x16 r;
        for (std::size_t i = 0; i < 16; ++i)
            r.b[i] = static_cast<unsigned char>(op(x.b[i], y.b[i]));
        return r;
    }
    friend u8x16 operator==(const u8x16& x, const u8x16& y) {
        return lanewise(x, y, [](unsigned c, unsigned d) { return c == d ? 0xFF : 0; });
    }
    friend u8x16 operator|(const u8x16& x, const u8x16& y) {
        return lanewise(x, y, [](unsigned c, unsigned d) { return c | d; });
    }
    friend u8x16 operator&(const u8x16& x, const u8x16& y) {
        return lanewise(x, y, [](unsigned c, unsigned d) { return c & d; });
    }
    // Lane by lane, modulo 256.
    friend u8x16 operator-(const u8x16& x, const u8x16& y) {
        return lanewise(x, y, [](unsigned c, unsigned d) { return c - d; });
    }
    // The lanes of y where x has none of its bits.
    friend u8x16 and_not(const u8x16& x, const u8x16& y) {
        return lanewise(x, y, [](unsigned c, unsigned d) { return ~c & d; });
    }
    // All ones where Lo <= x <= Hi, as bytes from 0 to 255 (Lo <= Hi).
    template <unsigned char Lo, unsigned char Hi>
    friend u8x16 in_range(const u8x16& x) {
        static_assert(Lo <= Hi);
        return lanewise(x, x, [](unsigned c, unsigned) { return c >= Lo && c <= Hi ? 0xFF : 0; });
    }
    // The lanes of y where m is all ones, of z where it is 0.
    friend u8x16 select(const u8x16& m, const u8x16& y, const u8x16& z) {
        return (m & y) | and_not(m, z);
    }
};

}  // namespace scalar

#if defined(TRELQUIN_SSE2)
inline constexpr bool native_is_wide = true;

namespace sse2 {

inline __m128i load_16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline digit_lanes digits_16(const unsigned char* p) {
    const __m128i values = _mm_sub_epi8(load_16(p), _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    // Every digit to 4 bits, everything else to 0: nibble i for byte i.
    const __m128i kept = _mm_and_si128(values, is_digit);
    const __m128i pairs =
        _mm_and_si128(_mm_or_si128(kept, _mm_srli_epi16(kept, 4)), _mm_set1_epi16(0x00FF));
    return {static_cast<std::uint32_t>(_mm_movemask_epi8(is_digit)),
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(pairs, pairs)))};
}

inline std::uint32_t digit_mask_16(const unsigned char* p) {
    const __m128i values = _mm_sub_epi8(load_16(p), _mm_set1_epi8('0'));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
}

template <unsigned char... Bytes>
inline std::uint32_t bytes_among_16(const unsigned char* p) {
    const __m128i x = load_16(p);
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(Bytes))))), ...);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}

inline spread_nibbles spread_nibbles_16(std::uint64_t w) {
    const __m128i nibbles = _mm_cvtsi64_si128(static_cast<long long>(w));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i bytes = _mm_unpacklo_epi8(_mm_and_si128(nibbles, low),
                                            _mm_and_si128(_mm_srli_epi16(nibbles, 4), low));
    return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes)),
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)))};
}

// The lanes of scalar::u8x16, in a register.
struct u8x16 {
    __m128i v;

    static u8x16 load(const unsigned char* p) { return {load_16(p)}; }
    static u8x16 splat(unsigned char c) { return {_mm_set1_epi8(static_cast<char>(c))}; }
    static u8x16 zero() { return {_mm_setzero_si128()}; }
    static u8x16 first(int n) {
        return {_mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                               _mm_set1_epi8(static_cast<char>(n)))};
    }
    void store(unsigned char* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    u8x16 shifted_up() const { return {_mm_slli_si128(v, 1)}; }
    std::uint32_t mask() const { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
    bool any() const { return _mm_movemask_epi8(v) != 0; }
    std::int64_t sum() const {
        const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
        return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }

    friend u8x16 operator==(u8x16 x, u8x16 y) { return {_mm_cmpeq_epi8(x.v, y.v)}; }
    friend u8x16 operator|(u8x16 x, u8x16 y) { return {_mm_or_si128(x.v, y.v)}; }
    friend u8x16 operator&(u8x16 x, u8x16 y) { return {_mm_and_si128(x.v, y.v)}; }
    friend u8x16 operator-(u8x16 x, u8x16 y) { return {_mm_sub_epi8(x.v, y.v)}; }
    friend u8x16 and_not(u8x16 x, u8x16 y) { return {_mm_andnot_si128(x.v, y.v)}; }
    template <unsigned char Lo, unsigned char Hi>
    friend u8x16 in_range(u8x16 x) {
        static_assert(Lo <= Hi);
        if constexpr (Hi < 0x7F) {
            // Bytes from 0x80 up are below every Lo as signed bytes, and Hi + 1 is one too.
            return {_mm_and_si128(_mm_cmpgt_epi8(x.v, _mm_set1_epi8(static_cast<char>(Lo - 1))),
                                  _mm_cmplt_epi8(x.v, _mm_set1_epi8(static_cast<char>(Hi + 1))))};
        } else {
            const __m128i d = _mm_sub_epi8(x.v, _mm_set1_epi8(static_cast<char>(Lo)));
            return {_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(Hi - Lo))), d)};
        }
    }
    friend u8x16 select(u8x16 m, u8x16 y, u8x16 z) {
        return {_mm_or_si128(_mm_and_si128(m.v, y.v), _mm_andnot_si128(m.v, z.v))};
    }
};

}  // namespace sse2

namespace native = sse2;
#else
inline constexpr bool native_is_wide = false;
namespace native = scalar;
#endif

// The primitives: the machine's own where Wide (SSE2, or the scalar twin on a machine
// without it), the scalar twin otherwise.
template <bool Wide = true>
inline digit_lanes digits_16(const unsigned char* p) {
    if constexpr (Wide) {
        return native::digits_16(p);
    } else {
        return scalar::digits_16(p);
    }
}

template <bool Wide = true>
inline std::uint32_t digit_mask_16(const unsigned char* p) {
    if constexpr (Wide) {
        return native::digit_mask_16(p);
    } else {
        return scalar::digit_mask_16(p);
    }
}

// How many of the sixteen bytes at p lead before the first that is no digit (16: none is).
template <bool Wide = true>
inline int leading_digits_16(const unsigned char* p) {
    return std::countr_zero(~digit_mask_16<Wide>(p));
}

template <bool Wide, unsigned char... Bytes>
inline std::uint32_t bytes_among_16(const unsigned char* p) {
    if constexpr (Wide) {
        return native::template bytes_among_16<Bytes...>(p);
    } else {
        return scalar::template bytes_among_16<Bytes...>(p);
    }
}

template <bool Wide = true>
inline spread_nibbles spread_nibbles_16(std::uint64_t w) {
    if constexpr (Wide) {
        return native::spread_nibbles_16(w);
    } else {
        return scalar::spread_nibbles_16(w);
    }
}

// The lanes of the machine's kernel where Wide, of the scalar one otherwise.
template <bool Wide = true>
using u8x16 = std::conditional_t<Wide, native::u8x16, scalar::u8x16>;

}  // namespace trelquin::simd
