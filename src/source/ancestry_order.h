// TARVIK_ORDER=ancestry: an import command takes the files of the whole
// command (every file a pattern finds, every object of every PBG file it
// reads) so that each object comes after its ancestor when the ancestor is
// among them, and "regenerateall" takes the entries of the whole library
// list so. The library then compiles each object once, at its first try,
// instead of failing on an ancestor it has not met yet.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/params.h"
#include "entries/ancestry.h"
#include "entries/entry_order.h"

// What every import command asks of its settings before its first file:
// import_mode_accepted (source/unchanged_import.h), then order_accepted.
bool import_settings_accepted(const Settings& settings);

// Where every import command starts: the spellings an earlier command learnt
// are forgotten (the libraries may have changed since), then
// import_settings_accepted.
bool import_command_starts(ScriptRun& run);

// for_each_file over the pattern in slot 0, with names in the calls' form
// (as "import" finds its files), in ancestry order when the run's settings
// want it.
int for_each_import_file(ScriptRun& run, CommandHandler handler, ParamList& params);

// Indexes into `paths`, each once: the export files at `paths` (named in
// the calls' form when `utf8_paths`) in ancestry order, each after its
// ancestor when the ancestor is among them (see ancestry_order). Only the
// start of each file is read; a file that cannot be read has no ancestry.
std::vector<std::size_t> files_in_ancestry_order(const std::vector<std::string>& paths,
                                                 bool utf8_paths);
