// The few primitives through which the fast paths look at sixteen bytes at once: which are
// digits (and their values), and which belong to a small class of bytes. Each has a scalar
// twin of the same result, written byte by byte, which every build has and the tests hold
// the SSE2 one to. SSE2 is used where the compiler offers it, unless the build asks for the
// scalar twins alone (TRELQUIN_NO_SSE2). Bit i of a mask stands for byte i, on every machine.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(TRELQUIN_NO_SSE2)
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

// Sixteen bytes as one value: loaded whole, stored whole (compilers keep it in a register).
struct bytes_16 {
    unsigned char b[16];
};

inline bytes_16 load_16(const unsigned char* p) {
    bytes_16 x;
    std::memcpy(x.b, p, 16);
    return x;
}

inline void store_16(unsigned char* p, const bytes_16& x) {
    std::memcpy(p, x.b, 16);
}

}  // namespace trelquin::simd
