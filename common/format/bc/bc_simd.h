// Whether the block encoder's kernels use SSE2; private to the encoder's files.
#pragma once

// The fast quality's kernels use SSE2 wherever the compiler targets it (every
// x86-64 build, and the 32-bit builds, made with -msse2); VKR_BC_PORTABLE
// builds the plain C++ twins instead.
#if !defined(VKR_BC_PORTABLE) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define VKR_BC_SSE2 1
#include <emmintrin.h>
#else
#define VKR_BC_SSE2 0
#endif
