// Reads arbitrary bytes as a .pblmeta file and as JSON: the readers must
// end without reading outside the bytes or nesting too deep, and a comment
// they give must hold no NUL and be UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/utf.h"
#include "source/json_document.h"
#include "source/library_meta.h"

using fuzz::require;

namespace {

std::size_t depth_of(const JsonValue& value) {
    std::size_t deepest = 0;
    for (const JsonValue& item : value.items) deepest = std::max(deepest, depth_of(item));
    for (const JsonValue& member : value.members) deepest = std::max(deepest, depth_of(member));
    return deepest + 1;
}

bool is_utf8(const std::string& text) {
    std::u16string units;
    std::size_t bad_at = 0;
    return utf8_to_utf16(text, units, bad_at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::bytes_of(data, size);
    JsonValue value;
    JsonError json_error;
    if (parse_json(bytes, value, json_error))
        require(depth_of(value) <= JSON_MAX_DEPTH + 1);
    else
        require(!json_error.reason.empty() && json_error.line >= 1);

    LibraryMeta meta;
    std::string error;
    if (read_library_meta(bytes, "f", meta, error)) {
        require(meta.comment.find('\0') == std::string::npos);
        require(is_utf8(meta.comment) && is_utf8(meta.version));
        require(meta.has_comment || meta.comment.empty());
    } else {
        require(error.starts_with("file \"f\""));
    }
    return 0;
}
