// Whether this test program is built with a sanitizer (AddressSanitizer or ThreadSanitizer),
// and so is the binary it runs: a sanitizer's runtime owns the allocator, reserves more address
// space than any useful limit, refuses a library loaded ahead of it, and takes about ten times
// as long.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRELQUIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TRELQUIN_SANITIZED 1
#endif
#endif

#ifdef TRELQUIN_SANITIZED
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
