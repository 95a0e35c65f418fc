// Target files: an application, the library that holds it and its library
// list, written as keyword "value;value;..." statements. The reader calls a
// handler once per value of the three keywords it knows.
//
//   appname "app";
//   applib "app.pbl";
//   LibList "app.pbl;..\\common\\common.pbl";
//
// Keywords are letters in any case. Inside the quotes ';' separates values,
// '"' ends the list and '\' takes the next character (n, r and t give a line
// feed, a carriage return and a tab; u and four hexadecimal digits the
// character of that code, see source/list_text.h, while a u without them is
// a u); line ends belong to the value. After
// the closing quote the rest of the line is ignored, and so is the rest of a
// line that starts with another word.
#pragma once

#include <string>

#include "source/import_encoding.h"
#include "source/wide_export_file.h"

inline constexpr int KEYWORD_NONE = -1;
inline constexpr int KEYWORD_LIBLIST = 0;
inline constexpr int KEYWORD_APPNAME = 1;
inline constexpr int KEYWORD_APPLIB = 2;

// A value (and a keyword) keeps at most this many characters; the rest is dropped.
inline constexpr std::size_t TARGET_TOKEN_LIMIT = 261;

// Called with each value and the directory of the target file, which library
// names are relative to; both are valid during the call only. Gives 1 to go
// on, 0 to stop the reading with failure.
using TargetHandler = int (*)(int keyword, const std::string& value,
                              const std::string& target_directory, void* user_data);

// The state of one reading, fed one character at a time.
struct TargetScan {
    enum class State { IDLE, KEYWORD, BEFORE_VALUE, VALUE, ESCAPE, CODE_ESCAPE, SKIP_LINE };
    State state = State::IDLE;
    int keyword = KEYWORD_NONE;
    std::string token;
    std::string code_digits;    // of the code escape being read
    std::u16string code_units;  // of the code escapes just read, not yet in the token
    std::size_t line = 1;
    WideTextError error;  // why an escape was refused
    TargetHandler handler = nullptr;
    const std::string* target_directory = nullptr;
    void* user_data = nullptr;
};

// Takes the next character of the file; false once a handler has stopped the
// reading, or once a code escape names a character that cannot be spelled
// (`error` says why). A keyword or value still open when the characters end
// is dropped.
bool scan_target_char(TargetScan& scan, int c);

// Reads the target file at `path` as text (a marked file decoded as
// `wide_edition` says, one without a mark as `unmarked` says, see
// source/list_text.h) and calls `handler` for every complete value, in file
// order. 1 when the whole file was read, 0 when it cannot be opened or
// decoded or an escape cannot be spelled (after saying so), or a handler
// stopped the reading.
int read_target_file(const std::string& path, bool wide_edition, ImportEncoding unmarked,
                     TargetHandler handler, void* user_data);

// Cuts `path` at its last '\' or '/'; "." when it has none or when that is
// its first character.
void directory_of(std::string& path);

// Removes one '\' or '/' from the end of `path`.
void strip_trailing_separator(std::string& path);
