#include "source/object_list.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "engine/line_reader.h"
#include "engine/messages.h"
#include "engine/text.h"
#include "entries/entry_types.h"
#include "platform/platform.h"
#include "source/list_text.h"

namespace {

constexpr std::string_view OBJECTS_BEGIN = "@begin Objects";
constexpr std::string_view OBJECTS_END = "@end;";

// Objects are looked for in the PBG file's own directory.
std::string object_directory(std::string_view pbg_path) {
    return std::string(pbg_path.substr(0, path_name_start(pbg_path)));
}

// The file name that an object line names between its first two double
// quotes, whatever directory it is given with; nothing for any other line.
std::optional<std::string> listed_object(const std::string& line) {
    if (line.empty() || line[0] != '"') return std::nullopt;
    std::size_t close = line.find('"', 1);
    if (close == std::string::npos) return std::nullopt;
    std::string_view quoted(line.data() + 1, close - 1);
    return std::string(quoted.substr(path_name_start(quoted)));
}

// The next line as the list compares it: read in pieces of at most 4095
// characters, cut at a NUL byte, trimmed.
bool read_list_line(platform::TextFile& file, std::string& line) {
    if (!read_script_line(file, line)) return false;
    cut_at_nul(line);
    trim_chars(line, LINE_BLANKS);
    return true;
}

std::string ascii_capitals(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Windows lists a folder's names compared as capitals.
bool before_in_name_order(const std::string& a, const std::string& b) {
    const std::string upper_a = ascii_capitals(a), upper_b = ascii_capitals(b);
    return upper_a != upper_b ? upper_a < upper_b : a < b;
}

}  // namespace

std::string object_list_library(std::string_view pbg_path, std::string_view library_directory) {
    std::string path(library_directory.empty() ? "." : library_directory);
    if (path.back() != '\\') path += '\\';
    path += pbg_path.substr(path_name_start(pbg_path));
    path.back() = 'l';
    return path;
}

int read_object_list(const char* pbg_path, bool wide_edition, ImportEncoding encoding,
                     const char* library_directory, ObjectList& list) {
    list.library_path = object_list_library(pbg_path, library_directory);
    list.objects.clear();
    platform::TextFile file;
    if (!open_list_file(file, pbg_path, wide_edition, encoding, "can't open PBG file", ""))
        return 0;
    const std::string directory = object_directory(pbg_path);

    bool in_list = false;
    std::string line;
    while (read_list_line(file, line)) {
        if (!in_list) {
            in_list = equal_ignoring_case(line, OBJECTS_BEGIN);
            continue;
        }
        if (equal_ignoring_case(line, OBJECTS_END)) break;
        if (std::optional<std::string> object = listed_object(line))
            list.objects.push_back(directory + *object);
    }
    return 1;
}

bool named_like_export_file(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() != dot + 4) return false;
    const std::string extension = ascii_lowered(name.substr(dot + 1));
    return extension.starts_with("sr") &&
           ENTRY_TYPE_LETTERS.find(extension[2]) != std::string_view::npos;
}

bool list_export_folder(const std::string& folder, std::vector<std::string>& objects) {
    objects.clear();
    std::vector<platform::FoundFile> found;
    if (!platform::find_files((folder + "\\*").c_str(), found)) return false;
    std::vector<std::string> names;
    for (const platform::FoundFile& file : found)
        if (!file.is_directory && named_like_export_file(file.name)) names.push_back(file.name);
    std::sort(names.begin(), names.end(), before_in_name_order);
    for (const std::string& name : names) objects.push_back(folder + "\\" + name);
    return true;
}
