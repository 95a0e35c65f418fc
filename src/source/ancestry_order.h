// TARVIK_ORDER=ancestry: an import command takes the files of the whole
// command (every file a pattern finds, every object of every PBG file it
// reads) so that each object comes after its ancestor when the ancestor is
// among them, and "regenerateall" takes the entries of the whole library
// list so. The library then compiles each object once, at its first try,
// instead of failing on an ancestor it has not met yet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/params.h"
#include "source/ancestry.h"
#include "source/object_list.h"

inline constexpr const char* ORDER_VARIABLE = "TARVIK_ORDER";

// True when TARVIK_ORDER is unset, empty, "listed" or "ancestry"; otherwise
// says so, naming the variable, and gives false. Every command that orders
// asks before it does anything.
bool order_accepted();

// What every import command asks before its first file: import_mode_accepted
// (source/unchanged_import.h), then order_accepted.
bool import_settings_accepted();

// TARVIK_ORDER=ancestry.
bool ancestry_order_wanted();

// for_each_file over the pattern in slot 0, with names in the calls' form
// (as "import" finds its files), in ancestry order when it is wanted.
int for_each_import_file(CommandHandler handler, ParamList& params);

// The handler that readers of object lists give each listed object:
// import_object, or, while import_objects_in_order gathers the command's
// objects, one that notes the object for later.
ObjectHandler object_importer();

// A step of an import command that may wait for the command's ordering.
using OrderedStep = std::function<int()>;

// Runs `import`, the import of the object at `object_path`, at once; or,
// while import_objects_in_order gathers, notes it to run in ancestry order
// and gives 1.
int import_in_order(const char* object_path, const OrderedStep& import);

// Runs `step` at once; or, while import_objects_in_order gathers, after
// the last of the command's objects is imported.
int after_ordered_imports(const OrderedStep& step);

// Runs `read_lists`, which reads the command's object lists with
// object_importer(), and gives its result. In ancestry order the objects are
// imported after the last list was read, in that order; a list that fails
// to be read then fails the command before any object is imported.
int import_objects_in_order(const std::function<int()>& read_lists);

// The ancestry of an entry as `library` exports its source; none when the
// entry's type has no global type line or the library cannot give it.
Ancestry library_entry_ancestry(const std::string& library, const std::string& name,
                                std::int32_t type);
