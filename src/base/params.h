// Parameter syntax of script commands and library-list lines.
//
// Parameters follow the command name and are separated by commas; '%'
// escapes the next character (%% %, %n %r %t give '%', ',', LF, CR, TAB, any
// other pair vanishes). Each parameter loses its surrounding blanks and tabs
// and then has %NAME% environment references expanded, so a script writes
// %%NAME%% to reach a variable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parameters of one command, in script order: slot 0 is the first.
using ParamList = std::vector<std::string>;

struct ScriptRun;  // base/run.h

// Does a command's work on its parameters, in the run `run`; non-zero means
// success. Walkers call handlers too, with some slots filled in for the time
// of the call.
using CommandHandler = int (*)(ScriptRun& run, ParamList& params);

int param_count(std::string_view text);
// Offset of parameter `n` (from 1) in `text`, or nothing when there are fewer.
std::optional<std::size_t> param_locate(std::string_view text, int n);
// Raw length of the parameter starting at `p`: up to the next unescaped comma.
std::size_t param_length(std::string_view p);
std::string param_unescape(std::string_view raw);
// Parameter `n` (from 1), unescaped, trimmed and expanded.
std::optional<std::string> param_get(std::string_view text, int n);
