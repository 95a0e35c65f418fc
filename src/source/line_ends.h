// TARVIK_IMPORT_LINE_ENDS: how the import reads the line ends of export
// files. A repository checked out on Linux holds them with LF alone unless
// told otherwise; "any" reads each such line as if it ended in CR LF, so the
// library gets the text a CR LF checkout would give it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/choice.h"

inline constexpr const char* LINE_ENDS_VARIABLE = variable_record(Setting::IMPORT_LINE_ENDS).name;

// In the order of the variable's words.
enum class LineEnds {
    CRLF,  // header and comment lines must end in CR LF; the text is taken as it is
    ANY,   // a line ending in LF alone is read as ending in CR LF
};

// The value of the variable in `settings`; unset, empty or "crlf" is CRLF,
// and a wrong value is taken as CRLF too (line_ends_accepted refuses it
// first).
LineEnds import_line_ends(const Settings& settings);

// True when the variable held nothing, "crlf" or "any"; otherwise says so,
// naming the variable, and gives false.
bool line_ends_accepted(const Settings& settings);

// A file's bytes with a CR put before each LF that has none, as git's CR LF
// checkout writes them. A file marked UTF-16LE (FF FE, even size) is
// changed by whole units, any other by bytes: an LF byte is never part of a
// longer character in UTF-8 or in the system's code pages, and a
// hexadecimal run holds none.
std::string with_crlf_line_ends(std::string_view bytes);

// The 1-based line of `bytes` (a file, as above) that is the first to end
// in LF alone, or 0 when none does.
std::size_t first_lone_line_feed_line(std::string_view bytes);

// The readers' way to the same bytes without a second copy of the file:
// count the lone LFs of a text read into a buffer with room to spare, then
// move the text up in that buffer, a CR put before each. The unit before
// the text (a mark, "HA", or none) is never a CR.
std::size_t count_lone_line_feeds(std::string_view text);
std::size_t count_lone_line_feeds(std::u16string_view text);

// Moves `text` to `to`, which is at or above it in the same buffer with
// room for text.size() + lone units, putting a CR before each of its `lone`
// lone LFs. Works from the end, so no unit is overwritten before it moved.
void move_up_completing_line_ends(std::string_view text, std::size_t lone, char* to);
void move_up_completing_line_ends(std::u16string_view text, std::size_t lone, char16_t* to);
