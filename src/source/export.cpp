#include "source/export.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/aside_file.h"
#include "base/messages.h"
#include "base/run.h"
#include "base/text.h"
#include "entries/entry_types.h"
#include "entries/selection.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "source/export_file.h"
#include "source/wide_export_writer.h"

namespace {

// Names Windows takes for devices whatever extension follows them.
constexpr std::array<std::string_view, 4> DEVICE_NAMES = {"con", "prn", "aux", "nul"};
constexpr std::array<std::string_view, 2> NUMBERED_DEVICE_NAMES = {"com", "lpt"};

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_forbidden_char(char c) {
    return static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

// Windows opens the device for "CON.srw" or "com1 .bin" as for "CON".
bool is_device_name(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (std::string_view device : DEVICE_NAMES)
        if (equal_ignoring_case(base, device)) return true;
    if (base.size() != 4 || base[3] < '1' || base[3] > '9') return false;
    for (std::string_view device : NUMBERED_DEVICE_NAMES)
        if (equal_ignoring_case(base.substr(0, 3), device)) return true;
    return false;
}

std::size_t reported(std::int32_t size) { return static_cast<std::size_t>(std::max(size, 0)); }

// The entry's text and, right behind it, its binary part's text; false
// after an error, which has been reported.
bool fetch_export_text(const std::string& library, const std::string& name, std::int32_t type,
                       const EntryInfo& info, const EntryInfo* binary_info,
                       ExportedText& exported) {
    if (!orca_succeeded(orca_entry_read_back(library.c_str(), name.c_str(), type,
                                             reported(info.source_size), ExportRoom::BYTES,
                                             exported)))
        return false;
    return binary_info == nullptr ||
           orca_succeeded(orca_entry_read_back(library.c_str(), name.c_str(), ENTRY_TYPE_BIN,
                                               reported(binary_info->source_size),
                                               ExportRoom::BYTES, exported));
}

// The separator between the output directory and the file name. One
// trailing separator is dropped from the directory parameter itself; a
// directory that is nothing but a separator (the root) is kept as it is.
const char* directory_separator(std::string& directory) {
    if (directory.empty()) return "";
    if (directory.size() == 1 && is_separator(directory[0])) return "";
    if (is_separator(directory.back())) directory.pop_back();
    return "\\";
}

// The wide library's text, whole, in the encoding asked for. The file is
// built in memory so that a text that cannot be written leaves no file.
bool wide_file_bytes(const std::string& name, std::int32_t type, const EntryInfo& info,
                     const ExportedText& exported, ExportEncoding encoding, std::string& bytes) {
    std::u16string units(exported.length / 2, u'\0');
    std::memcpy(units.data(), exported.bytes.data(), units.size() * 2);
    std::size_t bad_line = 0;
    if (wide_export_bytes(name, type, info.wide_comment, units, encoding, bytes, bad_line))
        return true;
    if (bad_line == 0)
        return fail("can't write entry \"%s\": its name or comment does not convert\n",
                    shown_name(name).c_str());
    return fail("can't write entry \"%s\" as UTF-8: unpaired surrogate in line %lu\n",
                shown_name(name).c_str(), static_cast<unsigned long>(bad_line));
}

// A comment character, with TAB, LF and CR written as "~t", "~n" and "~r".
bool write_comment_char(char c, std::FILE* file) {
    switch (c) {
        case '\t': return std::fputs("~t", file) >= 0;
        case '\n': return std::fputs("~n", file) >= 0;
        case '\r': return std::fputs("~r", file) >= 0;
        default: return std::fputc(static_cast<unsigned char>(c), file) != EOF;
    }
}

// A binary part on its own is its raw bytes; anything else gets the header.
bool write_entry_file(std::FILE* file, const std::string& name, std::int32_t type,
                      const EntryInfo& info, const ExportedText& exported,
                      const std::string* wide_bytes) {
    if (wide_bytes != nullptr)
        return std::fwrite(wide_bytes->data(), 1, wide_bytes->size(), file) == wide_bytes->size();
    if (type == ENTRY_TYPE_BIN) {
        std::size_t size = std::min(reported(info.source_size), exported.bytes.size());
        return std::fwrite(exported.bytes.data(), 1, size, file) == size;
    }
    return write_export_text(file, name.c_str(), type, info.comment.c_str(), exported.text());
}

// The file is written aside and put in place whole; one that could not be
// written whole leaves nothing behind, so no truncated source is left to be
// imported later.
int write_export_file(const std::string& path, const std::string& name, std::int32_t type,
                      const EntryInfo& info, const ExportedText& exported,
                      const ExportEncoding* encoding) {
    // A binary part on its own is the library's bytes in both editions: in
    // the wide one, source-size bytes of UTF-16LE units, without a mark.
    const bool encoded = encoding != nullptr && type != ENTRY_TYPE_BIN;
    std::string wide_bytes;
    if (encoded && !wide_file_bytes(name, type, info, exported, *encoding, wide_bytes)) return 0;
    // A wide edition's path is opened as UTF-8, so that a name no code page
    // holds still names its file.
    AsideFile file;
    if (!open_aside(file, path, session_is_wide()))
        return fail("can't open file \"%s\"\n", shown_name(path).c_str());
    const bool written = write_entry_file(file.stream, name, type, info, exported,
                                          encoded ? &wide_bytes : nullptr);
    if (finish_aside(file, written)) return 1;
    return fail("can't write file \"%s\"\n", shown_name(path).c_str());
}

// Under TARVIK_EXPORT_DIRECTORY=make, the destination `path` (in the form
// the file is opened in) is made when it is missing; `directory` is the
// parameter as the script spells it.
int make_missing_directory(const Settings& settings, const std::string& directory,
                           const std::string& path) {
    if (directory.empty() || !export_directory_made(settings)) return 1;
    const bool wide = session_is_wide();
    if (wide ? platform::path_exists_utf8(path.c_str()) : platform::path_exists(path.c_str()))
        return 1;
    if (wide ? platform::make_directories_utf8(path.c_str())
             : platform::make_directories(path.c_str()))
        return 1;
    if (report_ambiguous_path()) return 0;
    std::string reason = platform::last_error_text();
    cut_trailing_blanks(reason);
    return fail("can't make directory \"%s\": %s\n", directory.c_str(), reason.c_str());
}

// Exports one entry into `directory` as NAME.srX (NAME.bin for a binary
// part). A trailing separator is dropped from `directory` itself, so later
// entries of the command see it shortened. 1, or 0 after printing why.
int export_entry(const Settings& settings, const std::string& library, const std::string& name,
                 const std::string& type_name, std::string& directory) {
    const int type = entry_type_index(type_name);
    if (type < 0) return 0;
    ExportEncoding encoding = ExportEncoding::UTF16;
    if (session_is_wide() && !export_encoding_of(settings, encoding)) return 0;
    if (!is_safe_entry_file_name(name))
        return fail("can't export \"%s\": the entry name cannot be used as a file name\n",
                    shown_name(name).c_str());
    EntryInfo info;
    if (!orca_succeeded(orca_entry_information(library.c_str(), name.c_str(), type, &info)))
        return 0;
    EntryInfo binary_info;
    bool has_binary = false;
    if (type != ENTRY_TYPE_BIN) {
        std::int32_t result =
            orca_entry_information(library.c_str(), name.c_str(), ENTRY_TYPE_BIN, &binary_info);
        if (result != ORCA_NO_ENTRY && !orca_succeeded(result)) return 0;
        has_binary = result == ORCA_OK;
    }
    ExportedText exported;
    if (!fetch_export_text(library, name, type, info, has_binary ? &binary_info : nullptr,
                           exported))
        return 0;
    std::string path = export_file_path(directory, name, type);
    // The wide edition's name is UTF-8 whatever the code page; so is its path.
    const std::string opened_directory =
        session_is_wide() ? entry_name_from_script(directory) : directory;
    if (session_is_wide()) path = opened_directory + path.substr(directory.size());
    if (!make_missing_directory(settings, directory, opened_directory)) return 0;
    return write_export_file(path, name, type, info, exported,
                             session_is_wide() ? &encoding : nullptr);
}

// The command's handler per library and per entry: walks the library while
// the name or the type is still open, else exports the one entry.
int export_item(ScriptRun& run, ParamList& params) {
    if (params[1].empty() || params[2].empty())
        return for_each_entry(run, export_item, params, 0, 1, 2);
    return export_entry(run.settings, params[0], params[1], params[2], params[3]);
}

}  // namespace

bool export_directory_accepted(const Settings& settings) {
    return setting_accepted(settings, Setting::EXPORT_DIRECTORY);
}

bool export_directory_made(const Settings& settings) {
    // "make" is the variable's second word.
    return setting_choice(settings, Setting::EXPORT_DIRECTORY) == 1;
}

int export_command(ScriptRun& run, ParamList& params) {
    if (!export_directory_accepted(run.settings)) return 0;
    params[1] = entry_name_from_script(params[1]);
    return for_each_file(run, export_item, params, 0);
}

std::string export_file_path(std::string& directory, const std::string& name, std::int32_t type) {
    const char* separator = directory_separator(directory);
    std::string path = directory + separator + name;
    if (type == ENTRY_TYPE_BIN) return path + ".bin";
    return path + ".sr" + entry_type_letter(type);
}

bool is_safe_entry_file_name(std::string_view name) {
    if (name.find("..") != std::string_view::npos) return false;
    if (std::any_of(name.begin(), name.end(), is_forbidden_char)) return false;
    return !is_device_name(name);
}

bool write_export_text(std::FILE* file, const char* name, std::int32_t type, const char* comments,
                       std::string_view text) {
    bool written =
        std::fprintf(file, "$PBExportHeader$%s.sr%c\r\n", name, entry_type_letter(type)) >= 0;
    if (*comments != '\0') {
        written = written && std::fputs(EXPORT_COMMENTS, file) >= 0;
        for (const char* c = comments; written && *c != '\0'; ++c)
            written = write_comment_char(*c, file);
        written = written && std::fputs("\r\n", file) >= 0;
    }
    return written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
}
