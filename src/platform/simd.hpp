// Whether the SSE2 paths are built: where the compiler offers SSE2, unless the build asks for
// the scalar twins alone (TRELQUIN_NO_SSE2), which every SSE2 path has beside it.
#pragma once

#if defined(__SSE2__) && !defined(TRELQUIN_NO_SSE2)
#define TRELQUIN_SSE2 1
#include <emmintrin.h>
#endif
