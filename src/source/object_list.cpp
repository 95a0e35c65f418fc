#include "source/object_list.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/line_reader.h"
#include "base/messages.h"
#include "base/text.h"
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

// The text between the first two double quotes of an object line; false
// for any other line.
bool quoted_text(const std::string& line, std::string_view& quoted) {
    if (line.empty() || line[0] != '"') return false;
    const std::size_t close = line.find('"', 1);
    if (close == std::string::npos) return false;
    quoted = std::string_view(line.data() + 1, close - 1);
    return true;
}

// The length, in characters, of the run of code escapes at the start of
// `text`; their units go into `units`.
std::size_t code_escape_run(std::string_view text, std::u16string& units) {
    constexpr std::size_t ESCAPE_SIZE = 2 + ESCAPE_CODE_DIGITS;
    std::size_t at = 0;
    units.clear();
    while (text.size() - at >= ESCAPE_SIZE && text[at] == '\\' && text[at + 1] == 'u' &&
           std::all_of(text.begin() + at + 2, text.begin() + at + ESCAPE_SIZE, is_hex_digit)) {
        units += escaped_unit(text.substr(at + 2, ESCAPE_CODE_DIGITS));
        at += ESCAPE_SIZE;
    }
    return at;
}

// The quoted text with its escapes read: two backslashes are one, a code
// escape is its character; a backslash before anything else stays, and
// parts the path as it always did. False, with `error` set, for a character
// that cannot be spelled.
bool unescaped_text(std::string_view quoted, std::size_t line, std::string& text,
                    WideTextError& error) {
    text.clear();
    std::u16string units;
    for (std::size_t at = 0; at < quoted.size();) {
        if (const std::size_t run = code_escape_run(quoted.substr(at), units); run > 0) {
            if (!append_escaped_units(units, line, text, error)) return false;
            at += run;
            continue;
        }
        const bool doubled = quoted[at] == '\\' && at + 1 < quoted.size() && quoted[at + 1] == '\\';
        text += quoted[at];
        at += doubled ? 2 : 1;
    }
    cut_at_nul(text);
    return true;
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
    std::size_t line_number = 0;
    std::string object;
    while (read_list_line(file, line)) {
        ++line_number;
        if (!in_list) {
            in_list = equal_ignoring_case(line, OBJECTS_BEGIN);
            continue;
        }
        if (equal_ignoring_case(line, OBJECTS_END)) break;
        std::string_view quoted;
        if (!quoted_text(line, quoted)) continue;
        WideTextError error;
        if (!unescaped_text(quoted, line_number, object, error)) {
            list.objects.clear();
            report_wide_text_error(pbg_path, error);
            return 0;
        }
        list.objects.push_back(directory + object.substr(path_name_start(object)));
    }
    return 1;
}

void note_listed_files(ListedFiles& files, const ObjectList& list, const std::string& shown) {
    if (list.objects.empty()) return;
    if (files.named == 0) {
        const std::string& first = list.objects.front();
        files.first_list = shown;
        // The folder without its separator, unless that is all of it.
        std::string directory = first.substr(0, path_name_start(first));
        if (directory.size() > 1) directory.pop_back();
        files.first_directory = directory.empty() ? "." : directory;
    }
    files.named += list.objects.size();
}

int fail_when_no_listed_file_found(const ListedFiles& files) {
    if (files.named == 0 || files.missing < files.named || files.unknown) return 1;
    return fail("no file the lists name was found: those of \"%s\" were looked for in \"%s\"\n",
                files.first_list.c_str(), files.first_directory.c_str());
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
