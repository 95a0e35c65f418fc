// The one place where orcaref says how a symbol leaves the shared library:
// everything is built hidden, and only the seventeen exports carry this mark.
#pragma once

#if defined(_WIN32)
#define ORCAREF_EXPORT __declspec(dllexport)
#else
#define ORCAREF_EXPORT __attribute__((visibility("default")))
#endif
