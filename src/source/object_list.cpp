#include "source/object_list.h"

#include <optional>
#include <string>
#include <string_view>

#include "engine/line_reader.h"
#include "engine/messages.h"
#include "engine/text.h"
#include "entries/selection.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "source/ancestry_order.h"
#include "source/import.h"
#include "source/listed_import.h"
#include "source/list_text.h"
#include "source/unchanged_import.h"

namespace {

constexpr std::string_view OBJECTS_BEGIN = "@begin Objects";
constexpr std::string_view OBJECTS_END = "@end;";

constexpr int PBG2PBL_OPTIONS = IMPORT_COMPILE_ERRORS_OK;
constexpr int PBG2PBL_ANY_OPTIONS = IMPORT_COMPILE_ERRORS_OK | IMPORT_MISSING_OK;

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

int import_object_list(ParamList& params) {
    return import_listed_objects(params[0].c_str(), params[1].c_str(), PBG2PBL_OPTIONS);
}

int import_object_list_any(ParamList& params) {
    return import_listed_objects(params[0].c_str(), params[1].c_str(), PBG2PBL_ANY_OPTIONS);
}

}  // namespace

// The library named after the PBG file: its name with the last letter made
// 'l' ("app.pbg" gives "app.pbl"), in the library directory.
std::string object_list_library(std::string_view pbg_path, std::string_view library_directory) {
    std::string path(library_directory.empty() ? "." : library_directory);
    if (path.back() != '\\') path += '\\';
    path += pbg_path.substr(path_name_start(pbg_path));
    path.back() = 'l';
    return path;
}

int read_object_list(const char* pbg_path, bool wide_edition, const char* library_directory,
                     ObjectHandler handler, int options) {
    if (platform::interrupted()) return 0;
    // Opening prints nothing, so the file is named before any complaint about it.
    print_msg("\t%s\n", pbg_path);
    return walk_object_list(pbg_path, wide_edition, library_directory, handler, options);
}

int walk_object_list(const char* pbg_path, bool wide_edition, const char* library_directory,
                     ObjectHandler handler, int options) {
    platform::TextFile file;
    if (!open_list_file(file, pbg_path, wide_edition, import_encoding(), "can't open PBG file", ""))
        return 0;
    const std::string library_path = object_list_library(pbg_path, library_directory);
    const std::string directory = object_directory(pbg_path);

    bool in_list = false;
    std::string line;
    while (read_list_line(file, line)) {
        if (!in_list) {
            in_list = equal_ignoring_case(line, OBJECTS_BEGIN);
            continue;
        }
        if (equal_ignoring_case(line, OBJECTS_END)) break;
        std::optional<std::string> object = listed_object(line);
        if (!object) continue;
        if (platform::interrupted()) return 0;
        const std::string object_path = directory + *object;
        if (!handler(object_path.c_str(), library_path.c_str(), options)) return 0;
    }
    return 1;
}

int import_object(const char* object_path, const char* library_path, int options) {
    return import_source_file(object_path, library_path, options);
}

int import_pbg2pbl_command(ParamList& params) {
    if (!import_settings_accepted()) return 0;
    return import_objects_in_order([&] { return for_each_file(import_object_list, params, 0); });
}

int import_pbg2pbl_any_command(ParamList& params) {
    if (!import_settings_accepted()) return 0;
    if (pass_over_missing_object_list(params[0].c_str())) return 1;
    return import_objects_in_order(
        [&] { return for_each_file(import_object_list_any, params, 0); });
}
