// A DLL of its own for the variant of orcaref that needs one: the variant is
// loaded from a folder where only it and this DLL lie, as the vendor's DLL
// lies among the DLLs of its installation.
extern "C" __declspec(dllexport) int orcaref_neighbour_mark() { return 1; }
