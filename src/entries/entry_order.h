// TARVIK_ORDER: the order in which the entries or files of one command are
// taken. Import commands and "regenerateall" both read it.
#pragma once

inline constexpr const char* ORDER_VARIABLE = "TARVIK_ORDER";

// True when TARVIK_ORDER is unset, empty, "listed" or "ancestry"; otherwise
// says so, naming the variable, and gives false. Every command that orders
// asks before it does anything.
bool order_accepted();

// TARVIK_ORDER=ancestry.
bool ancestry_order_wanted();
