// TARVIK_* variables that take one of a few words, read by each command
// that they change, so that -D, the environment and "profile string" all
// reach them.
#pragma once

#include <span>
#include <string>

// The index in `values` of the word `variable` holds: 0, the first word,
// when it is unset or empty; -1 when it holds none of them. `value` gets
// what it holds.
int variable_choice(const char* variable, std::span<const char* const> values, std::string& value);

// variable_choice, saying when the variable holds none of `values`, as
// 'TARVIK_X must be "a", "b" or "c", not "d"', and giving -1 then.
int accepted_choice(const char* variable, std::span<const char* const> values);
