// Makes the library import from its neighbour: the call runs while the
// library loads, so the import cannot be dropped and the load fails where the
// neighbour is not found.
#if defined(_WIN32)
extern "C" __declspec(dllimport) int orcaref_neighbour_mark();
#else
extern "C" int orcaref_neighbour_mark();
#endif

namespace {
[[maybe_unused]] const int neighbour_mark = orcaref_neighbour_mark();
}
