// Small in-place text helpers shared by the script reader and the commands.
#pragma once

#include <string>

// Strips every leading and trailing character that occurs in `set`.
void trim_chars(std::string& text, const char* set);

// Cuts the trailing run of characters with codes 1 to 32 (blanks, tabs,
// line ends and other control characters); bytes above 127 stay.
void cut_trailing_blanks(std::string& text);

// Blanks, tabs and line ends: what the script reader strips from each line.
inline constexpr const char* LINE_BLANKS = " \t\n\r";

// Whether `text` ends in `suffix`, ASCII letters compared without regard to case.
bool ends_with_ignoring_case(const std::string& text, const char* suffix);
