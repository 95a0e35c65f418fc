// Compiler and calling-convention macros, apart from the platform layer's
// services so that the ORCA call forms can use them on their own.
#pragma once

// Calling convention of the ORCA exports and their callbacks: __stdcall on
// 32-bit Windows, the platform default everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define TARVIK_WINAPI __stdcall
#else
#define TARVIK_WINAPI
#endif

#if defined(__GNUC__)
#define TARVIK_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define TARVIK_PRINTF(fmt, first)
#endif
