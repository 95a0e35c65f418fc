#include "paths.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/platform.h"
#include "text.h"

namespace orcaref {

std::string with_forward_slashes(std::string_view path) {
    std::string converted(path);
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return converted;
}

// The platform's own full-path service keeps the caller's bytes as they are:
// a round trip through std::filesystem::path would re-encode names beyond
// ASCII on Windows and miss the file. Parts spelled in other letter case
// then take the spelling on disk, as the program's own look-ups do, so that
// one library is one whatever a list calls it.
//
// Every call names its library, and most name the same few again and again:
// a path found once is taken as found for the rest of the process, so that
// a library spelled as on disk costs no look-up beyond its first.
std::string resolve_path(std::string_view path) {
    const std::string given(path);
    std::string full = platform::full_path(given.c_str());
    if (full.empty()) return with_forward_slashes(given);
    static std::mutex lock;
    static std::unordered_map<std::string, std::string> found_before;
    const std::lock_guard<std::mutex> guard(lock);
    auto known = found_before.find(full);
    if (known != found_before.end()) return known->second;
    std::string found = with_forward_slashes(platform::found_path(full.c_str()));
    if (is_regular_file(found) || is_directory(found)) found_before.emplace(full, found);
    return found;
}

bool is_regular_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

bool is_directory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(path), error);
}

std::string folder_part(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string_view::npos) return {};
    return std::string(path.substr(0, separator == 0 ? 1 : separator));
}

std::string with_extension(const std::string& path, const char* extension) {
    const std::size_t name_start = path.find_last_of("/\\") + 1;  // 0 when there is none
    const std::size_t dot = path.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > name_start;
    return (has_extension ? path.substr(0, dot) : path) + extension;
}

bool names_dynamic_library(std::string_view path) {
    if (path.size() < 4) return false;
    const std::string extension = fold_case(path.substr(path.size() - 4));
    return extension == ".pbd" || extension == ".dll";
}

}  // namespace orcaref
