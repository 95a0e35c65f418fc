// Result codes of the reference library and the record every operation
// returns: the code the export hands back and the text the session keeps
// for PBORCA_SessionGetError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace orcaref {

constexpr std::int32_t RESULT_OK = 0;
constexpr std::int32_t RESULT_INVALID_ARGUMENT = -1;
constexpr std::int32_t RESULT_NO_LIBRARY = -2;
constexpr std::int32_t RESULT_NO_ENTRY = -3;
constexpr std::int32_t RESULT_WRITE_FAILED = -4;
constexpr std::int32_t RESULT_LIBRARY_EXISTS = -5;
constexpr std::int32_t RESULT_BUFFER_TOO_SMALL = -6;
constexpr std::int32_t RESULT_NO_LIBRARY_LIST = -7;
constexpr std::int32_t RESULT_NOT_A_LIBRARY = -8;
constexpr std::int32_t RESULT_COMPILE_ERROR = -11;

struct Outcome {
    std::int32_t code = RESULT_OK;
    std::string text;  // empty on success
};

inline Outcome success() { return Outcome{}; }

inline Outcome failure(std::int32_t code, std::string text) {
    return Outcome{code, std::move(text)};
}

// A name as error texts show it: in double quotes, spelled as the caller gave it.
inline std::string quoted(std::string_view name) {
    std::string text = "\"";
    text.append(name);
    text += '"';
    return text;
}

}  // namespace orcaref
