// Turning a command's parameters into work: a file pattern into files, a
// library into the entries that pass a name and type filter.
//
// Both walkers call an ordinary command handler, with the command's run
// record, and with the selected item put into its parameter slots for the
// time of the call; they put the slots back before they return, so one
// handler serves a single entry and a whole walk, and walks may nest.
#pragma once

#include <string>
#include <vector>

#include "base/params.h"

// Calls `handler` once per file or directory matching the pattern in slot
// `index` (wildcards in its last component), with the found path in that
// slot: the pattern's directory part as written, then the name as the file
// system spells it. Stops at the first handler that fails, and before the
// next file once the run is interrupted (giving 0 without a word). Gives the last
// handler's result, or 0 after "no files found" when nothing matches.
// With `utf8_names`, in the wide edition, the pattern is taken in the form
// the calls take names (see orca/calls.h) and the found paths are in it, so
// that a file named after an entry that no code page holds is found.
int for_each_file(ScriptRun& run, CommandHandler handler, ParamList& params, int index,
                  bool utf8_names = false);

// The two halves of for_each_file: the paths the pattern in slot `index`
// finds, in the file system's order (false after "no files found"), and the
// handler called with each of `paths` in that slot in turn.
bool matching_files(const ParamList& params, int index, bool utf8_names,
                    std::vector<std::string>& paths);
int for_each_path(ScriptRun& run, CommandHandler handler, ParamList& params, int index,
                  const std::vector<std::string>& paths);

// Lists the library in slot `library_index` and calls `handler` once per
// entry whose name equals slot `name_index` and whose type is named by slot
// `type_index` (an empty slot accepts everything), with the entry's name and
// type name in those slots. Gives 1 when the listing succeeded and every
// handler call did; stops handling entries at the first failure or once the
// run is interrupted (giving 0 without a word).
int for_each_entry(ScriptRun& run, CommandHandler handler, ParamList& params, int library_index,
                   int name_index, int type_index);
