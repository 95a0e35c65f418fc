// Compiler and calling-convention macros, apart from the platform layer's
// services so that the ORCA call forms can use them on their own.
#pragma once

// Calling convention of the ORCA exports and their callbacks: __stdcall on
// 32-bit x86 on every system, as the vendor's 32-bit DLL keeps it, so that a
// 32-bit Linux build runs the very convention the Windows one must keep; the
// platform default on every other processor.
#if defined(_WIN32) && !defined(_WIN64)
#define TARVIK_WINAPI __stdcall
#elif defined(__i386__) && defined(__GNUC__)
#define TARVIK_WINAPI __attribute__((stdcall))
#else
#define TARVIK_WINAPI
#endif

#if defined(__GNUC__)
#define TARVIK_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define TARVIK_PRINTF(fmt, first)
#endif
