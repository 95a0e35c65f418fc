// Imports driven by object lists (PBG files), as "import pbg2pbl" and the
// target import make them: a list that is missing under "any", and the
// entries a list no longer names under TARVIK_IMPORT=sync.
#pragma once

// Imports every object of the PBG file at `pbg_path` into the library named
// after it in `library_directory` (see read_object_list). Under
// IMPORT_MISSING_OK a PBG file that does not exist is named and passed over.
// Under TARVIK_IMPORT=sync, once every object is imported, each entry of the
// library that no listed file names, by its file name or by its header, is
// deleted and named; a deletion the library refuses fails the import.
int import_listed_objects(const char* pbg_path, const char* library_directory, int options);

// "import pbg2pbl any" naming one PBG file, without wildcards, that does
// not exist: it is named and passed over, and true is given.
bool pass_over_missing_object_list(const char* pattern);

// An import is reading the file of `name` (of type code `type`, both as
// the import hands them to the library): under TARVIK_IMPORT=sync its list
// names that entry.
void note_listed_entry(const char* name, int type);
