// A library of its own for the variant of orcaref that needs one: the
// variant is loaded from a folder where only it and this library lie, as the
// vendor's DLL lies among the DLLs of its installation.
#include "export.h"

extern "C" ORCAREF_EXPORT int orcaref_neighbour_mark() { return 1; }
