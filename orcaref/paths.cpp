#include "paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orcaref {

std::string with_forward_slashes(std::string_view path) {
    std::string converted(path);
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return converted;
}

std::string resolve_path(std::string_view path) {
    const std::filesystem::path given(with_forward_slashes(path));
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error) absolute = given;
    return absolute.lexically_normal().generic_string();
}

bool is_regular_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

std::string with_extension(const std::string& path, const char* extension) {
    std::filesystem::path changed(path);
    changed.replace_extension(extension);
    return changed.generic_string();
}

}  // namespace orcaref
