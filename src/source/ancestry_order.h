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
#include <vector>

#include "base/params.h"
#include "entries/ancestry.h"
#include "entries/entry_order.h"

// What every import command asks of its settings before its first file:
// import_mode_accepted (source/unchanged_import.h), then order_accepted.
bool import_settings_accepted(const Settings& settings);

// for_each_file over the pattern in slot 0, with names in the calls' form
// (as "import" finds its files), in ancestry order when the run's settings
// want it.
int for_each_import_file(ScriptRun& run, CommandHandler handler, ParamList& params);

// A step of an import command that may wait for the command's ordering.
using OrderedStep = std::function<int()>;

// One object that an import driven by object lists found, noted for its import.
struct PendingObject {
    std::string object_path;
    OrderedStep import;
};

// The imports of one command driven by object lists. In ancestry order
// every object of every list waits until the last list is read, and the
// steps that follow a list's imports (sync's deletions) wait for the last
// import; otherwise each runs at once.
struct OrderedImports {
    bool gathering = false;
    std::vector<PendingObject> objects;
    std::vector<OrderedStep> after;
};

// The imports of a new command: gathering when TARVIK_ORDER=ancestry.
OrderedImports ordered_imports(const Settings& settings);

// Runs `import`, the import of the object at `object_path`, at once; or,
// while `imports` gathers, notes it to run in ancestry order and gives 1.
int import_in_order(OrderedImports& imports, const std::string& object_path,
                    OrderedStep import);

// Runs `step` at once; or, while `imports` gathers, after the last of the
// command's objects is imported.
int after_ordered_imports(OrderedImports& imports, OrderedStep step);

// Once every list of the command is read: the gathered objects imported in
// ancestry order, then the steps that wait for them; 1 when there are none.
int finish_ordered_imports(OrderedImports& imports);
