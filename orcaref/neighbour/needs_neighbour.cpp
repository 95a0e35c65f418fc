// Makes the library import from orcaref_neighbour.dll: the call runs while the
// library loads, so the import cannot be dropped and the load fails where the
// neighbour is not found.
extern "C" __declspec(dllimport) int orcaref_neighbour_mark();

namespace {
[[maybe_unused]] const int neighbour_mark = orcaref_neighbour_mark();
}
