// Entry types: the names scripts use, the letters of export file names and
// the codes the ORCA library takes (the code is the index in these tables).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::array<const char*, 12> ENTRY_TYPE_NAMES = {
    "app", "dw", "fn", "menu", "query", "struct", "uo", "win", "pipe", "prj", "proxy", "bin"};

// Export file names end in ".sr" and the letter of their type; "bin" has none.
inline constexpr std::string_view ENTRY_TYPE_LETTERS = "adfmqsuwpjx";

inline constexpr std::int32_t ENTRY_TYPE_BIN = 11;

// The type code of `name` (exact and case-sensitive), or -1 after printing
// the names that are valid. That listing ends without a line feed.
int entry_type_index(std::string_view name);

// The name of a type code, or null for a code outside the table.
const char* entry_type_name(std::int32_t code);

// The export letter of a type code; '?' for "bin" and for codes outside the table.
char entry_type_letter(std::int32_t code);
