// TARVIK_ORDER: the order in which the entries or files of one command are
// taken. Import commands and "regenerateall" both read it.
#pragma once

#include "base/choice.h"

// True when TARVIK_ORDER held, in `settings`, nothing, "listed" or
// "ancestry"; otherwise says so, naming the variable, and gives false. Every
// command that orders asks before it does anything.
bool order_accepted(const Settings& settings);

// TARVIK_ORDER=ancestry.
bool ancestry_order_wanted(const Settings& settings);
