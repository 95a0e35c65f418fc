// Recompiling library entries in place.
#pragma once

#include "base/choice.h"
#include "base/params.h"

// regenerate LIBRARY, NAME, TYPE: one entry, the entries a name or type
// selects when the other is empty, or, with an empty LIBRARY, the same in
// every library of the list. Stops at the first entry that fails and shows
// the compiler's messages.
int regenerate_command(ScriptRun& run, ParamList& params);

// regenerateall: every entry of every library of the list. Entries that do
// not compile are retried in turns until a turn regenerates nothing more;
// they do not fail the command. An entry whose last attempt failed for
// another reason does. Under TARVIK_REGENERATE=affected, only the entries
// that what this run's imports changed can reach (entries/run_changes.h).
int regenerate_all_command(ScriptRun& run, ParamList& params);

// True when TARVIK_ORDER, TARVIK_REGENERATEALL and TARVIK_REGENERATE hold
// in `settings` words regenerateall takes, `strict` and `affected` telling
// which; otherwise says which does not and gives false, as regenerateall
// does before its first entry.
bool regenerate_all_settings_accepted(const Settings& settings, bool& strict, bool& affected);
