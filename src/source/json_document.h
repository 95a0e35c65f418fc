// A small JSON reader (RFC 8259) for the IDE's library files: objects,
// arrays, strings (with every escape, \uXXXX and surrogate pairs
// included), numbers, true, false and null. The document is UTF-8, with or
// without a byte-order mark; strings are given as UTF-8, numbers as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum class Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };
    Kind kind = Kind::NUL;
    bool boolean = false;
    std::string text;                // a string's characters, a number as written
    std::vector<JsonValue> items;    // of an array
    std::vector<JsonValue> members;  // of an object, in file order, each with its name
    std::string name;                // of a member
    std::size_t line = 0;            // 1-based, where it starts
};

struct JsonError {
    std::size_t line = 0;  // 1-based; 0 where no line applies
    std::string reason;
};

// Values nest at most this deep; deeper ones are refused.
inline constexpr std::size_t JSON_MAX_DEPTH = 256;

// Reads `bytes` as one JSON value with nothing but blanks around it. False
// with `error` set when it is not JSON or not UTF-8.
bool parse_json(std::string_view bytes, JsonValue& value, JsonError& error);

// The kind of value as a message names it: "a string", "null", ...
const char* json_kind_name(JsonValue::Kind kind);
