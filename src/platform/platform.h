// The services tarvik needs from the operating system, in one neutral header.
//
// The program was born on Windows and its scripts assume Windows behaviour:
// file search with wildcards, %NAME% expansion, INI files, text-mode reads.
// Each function here does what its Win32 counterpart does wherever a script
// can observe it; platform-win32.cpp calls the Win32 functions themselves,
// platform-posix.cpp re-creates their behaviour.
//
// Failing calls record an error that last_error_text() describes, the way
// GetLastError() and FormatMessageA() work together on Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compiler.h"

namespace platform {

// ---- errors ---------------------------------------------------------------

// The operating system's text for the last failed call of this layer
// (without a trailing line end on POSIX; Windows texts end in CR LF).
std::string last_error_text();
// Whether the last failed call of this layer failed because what it looked
// for is not there (no such file or folder, or a name no file can have), as
// against a folder that cannot be read or any other fault.
bool last_error_is_missing();

// ---- dynamic libraries ----------------------------------------------------
// One three-step contract: open, look up, close. A failed open or look-up
// leaves its reason in last_error_text().

using Module = void*;

// A name without any separator is first looked for beside the executable.
// On Windows a name with a folder part is loaded by its full path, with its
// own folder searched first for the DLLs it needs. The reason of a failed
// open names the library asked for, also when what is missing is a library
// it needs.
Module open_library(const char* path);
void* find_symbol(Module module, const char* name);
void close_library(Module module);

// ---- files and directories --------------------------------------------------

struct FoundFile {
    std::string name;  // as the file system spells it, without directory
    bool is_directory = false;
};

// FindFirstFileA/FindNextFileA: every name matching the last component of
// `pattern` (wildcards * and ?), in the file system's order (on POSIX, the
// order NTFS keeps: names compared as upper case). `found` is emptied first.
// Returns false and records the error when nothing matches.
bool find_files(const char* pattern, std::vector<FoundFile>& found);

bool set_current_dir(const char* path);
std::string current_dir();
// GetFullPathNameA: `path` joined to the current directory, "." and ".." folded.
std::string full_path(const char* path);
// A file or a directory of that name exists.
bool path_exists(const char* path);

// What tells, without reading a file, whether it changed: which file the
// name reaches (0 where the system gives no number without opening it),
// its size and its last write, in the system's ticks. The name is taken as
// the system spells it (no letter case looked for); one call to the system,
// false when the name reaches no regular file.
struct FileStamp {
    std::uint64_t identity = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;  // any change, metadata included; 0 where not kept
    bool operator==(const FileStamp&) const = default;
};
bool regular_file_stamp(const char* path, FileStamp& stamp);

// Changes to a file reported by the system, so that a file unchanged since
// it was last looked at need not be looked at again. watch_file gives a
// number for the file `path` (as the system spells it) names now, or -1
// where the system reports nothing (Windows here, a file system shared with
// other machines, no watch left). The watch follows the name: a file
// renamed into its place, or made anew, is watched from then on.
// collect_file_changes takes in what the system reported so far: every
// change that any process on this machine made before the call is counted
// once it returns. file_changes gives the count of changes to the file
// since it was first watched; a caller that remembers it knows the file has
// not changed while the count stays the same.
int watch_file(const char* path);
void collect_file_changes();
std::uint64_t file_changes(int watch);
bool delete_file(const char* path);

// Makes the directory `path` and each missing folder above it, as one
// CreateDirectoryA per folder from the top (both separators taken); a
// folder already there is kept. True when `path` is a directory
// afterwards; otherwise the reason (a file in the way, no right to write)
// is recorded.
bool make_directories(const char* path);

// ---- letter case of file names ---------------------------------------------
// Windows finds a file whatever the letter case of each part of its path.
// Where names tell letter case apart, every call of this layer that reaches
// a file finds it as Windows would: the exact spelling first, otherwise in
// each folder the one name that differs only in letter case; a file made
// anew is named as spelled, in the folder as found. Where several names
// differ only in letter case and none is spelled exactly, nothing is
// guessed: the call fails as for a missing file, and the path is noted.

struct AmbiguousPath {
    std::string path;                  // as the caller spelled it
    std::string part;                  // the part of it several names match
    std::vector<std::string> matches;  // those names
};

// The spelling under which this layer's calls reach `path` (on Windows,
// `path` itself): the parts that exist spelled as on disk, the rest as
// given, so that a file made there is named as `path` spells it; `path`
// itself when it is ambiguous.
std::string found_path(const char* path);
// What two spellings of one file's path give alike, so that they can be
// compared: its full path as found (".\a.pbl" and "A.PBL" for "a.pbl"),
// and on Windows in one letter case. A key to compare, not a path to open.
std::string path_identity(const char* path);
// The last path refused for its letter case since the last take, if any.
bool take_ambiguous_path(AmbiguousPath& note);
// Notes `note`, taken earlier, again as the last path refused: a caller that
// looks ahead of its log hands the note back when its log reaches the path.
void note_ambiguous_path(const AmbiguousPath& note);

// How the look-up above takes a name `found` in a folder (or a whole path)
// for a name `wanted` that a caller spells: SAME when it is that name,
// OTHER_CASE when it differs only in letter case and is taken only when it
// is the one such name and none is spelled exactly (where names tell letter
// case apart), DIFFERENT otherwise. On Windows every spelling in other
// letter case is SAME, compared as the file system compares names.
enum class NameMatch { SAME, OTHER_CASE, DIFFERENT };
NameMatch match_name(std::string_view found, std::string_view wanted);

// fopen with the layer's separator rules; `mode` as for fopen.
FILE* open_file(const char* path, const char* mode);

// Whether a file renamed to `path` would take the place of what is there as
// opening `path` for writing would: nothing is there, or a plain file that
// this process may write to. A link, a device, a directory, a file closed to
// writing, or on Windows one another process holds without sharing its
// deletion, give false.
bool can_replace_file(const char* path);
// MoveFileExA with MOVEFILE_REPLACE_EXISTING: `from` gets the name `to` in
// one step, replacing a file of that name; both in the same folder.
bool replace_file(const char* from, const char* to);

// The same services for a path spelled in UTF-8 whatever the system's code
// page, as the wide edition spells the files it names after entries: on
// Windows through the wide file interface, so that no character of the name
// is lost; on POSIX, whose file names are UTF-8 already, the services above.
// Bytes that are not UTF-8 fail on Windows as a name the system refuses.
FILE* open_file_utf8(const char* path, const char* mode);
bool can_replace_file_utf8(const char* path);
bool replace_file_utf8(const char* from, const char* to);
bool delete_file_utf8(const char* path);
bool path_exists_utf8(const char* path);
bool make_directories_utf8(const char* path);
// The names found are UTF-8 too; on Windows a name that is not whole UTF-16
// (an unpaired surrogate) has no UTF-8 form and is passed over.
bool find_files_utf8(const char* pattern, std::vector<FoundFile>& found);

// A file read in Windows text mode: CR LF reads as LF and byte 26 ends the
// input. Closed by its destructor.
struct TextFile {
    FILE* stream = nullptr;
    bool at_end = false;
    int pending = -1;  // a byte read ahead, -1 when none
    // A text decoded beforehand is read from here instead, as it stands.
    bool in_memory = false;
    std::string memory;
    std::size_t memory_at = 0;

    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile() {
        if (stream != nullptr) std::fclose(stream);
    }
};

// Opens `path` for text reading; on failure returns false, leaves errno's value
// in `error_number` and records the error.
bool open_text(TextFile& file, const char* path, int& error_number);
// Makes `file` give the characters of `text`, already translated, instead
// of a file's (closing any file it had open).
void use_text(TextFile& file, std::string text);
// The next character after translation, or EOF.
int text_getc(TextFile& file);

// ---- environment ------------------------------------------------------------

// SetEnvironmentVariableA: an empty value sets the variable to empty, a null
// value removes it. An empty name or one holding '=' fails.
bool set_env(const char* name, const char* value);
// GetEnvironmentVariableA: the value of a set variable (empty when it is set
// to nothing); false when it is not set.
bool get_env(const char* name, std::string& value);
// ExpandEnvironmentStringsA: %NAME% of a set variable becomes its value;
// unknown references and lone percent signs stay. Unlike that function, no
// length limit applies: a result beyond 32K characters is not cut short.
std::string expand_env(const char* text);
// GetPrivateProfileStringA with an empty default and a buffer of
// `buffer_size` characters (the value is cut to buffer_size - 1).
std::string profile_string(const char* file, const char* section, const char* key,
                           std::size_t buffer_size);

// ---- text -------------------------------------------------------------------
// Scripts, parameters, INI values and file names are 8-bit texts spelled as
// the system spells them: UTF-8 on POSIX, the ANSI code page on Windows. These
// two convert such a text to and from UTF-16 for a library that takes it.
// Both refuse what cannot be converted exactly (a malformed sequence, a
// character the code page lacks) and set `bad_at` to where they stopped, as
// far as the system tells.
bool system_to_utf16(std::string_view text, std::u16string& out, std::size_t& bad_at);
bool utf16_to_system(std::u16string_view text, std::string& out, std::size_t& bad_at);
// The same text as UTF-8; on POSIX a copy, as the system's form is UTF-8.
bool system_to_utf8(std::string_view text, std::string& out);

// ---- interrupts -------------------------------------------------------------
// SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C, Ctrl-Break and the closing of
// the console on Windows. The first one only asks the run to stop: the call
// under way goes on and returns, and the run asks interrupted() at its safe
// points. A second one ends the process at once with exit code 1.

// Takes these interrupts from now on (a signal ignored when the program
// started, as under nohup, stays ignored).
void install_interrupt_handlers();
// An interrupt has come.
bool interrupted();
// The first interrupt as the log names it ("SIGTERM", "Ctrl-C"); empty when none.
const char* interrupt_name();

// ---- time, console, processes ----------------------------------------------

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime local_time();

// Writes a piece of the log to standard output. The log is the system's
// 8-bit text: UTF-8 bytes on POSIX; on Windows the ANSI code page's bytes in
// a file or pipe, while a console gets the same characters through its
// wide interface, so that they show as they are whatever the console's own
// code page.
void write_output(std::string_view text);

// Sets the console window title; no effect when there is no console.
void set_console_title(const char* title);
// One key press without echo, or one byte of redirected input; the end of
// input counts as a key.
void wait_key();
// Runs a command line through the system's command interpreter; 0 means the
// command ended with exit status 0.
int run_command(const char* command_line);
// GetCurrentProcessId.
unsigned long process_id();

}  // namespace platform

namespace platform::detail {

// Notes an interrupt called `name` (a text that lives as long as the
// program). True for the first one; false once one has been noted, when the
// handler is to end the process. Safe in a signal handler and on any thread.
bool note_interrupt(const char* name);
// Back to no interrupt noted; for tests.
void forget_interrupts();

// The file profile_string() reads: a name without any separator lives in the
// Windows directory when one is known (null or empty when not), as Windows
// keeps its INI files there; any other name is taken as given.
inline std::string profile_file_path(const char* file, const char* windows_dir) {
    bool bare_name = std::strpbrk(file, "/\\") == nullptr;
    if (!bare_name || windows_dir == nullptr || *windows_dir == '\0') return file;
    std::string path = windows_dir;
    char last = path.back();
    if (last != '/' && last != '\\') path += '/';
    return path + file;
}

// The scan of expand_env, shared by both systems; `lookup(name, value)`
// fills in a variable's value and gives false when it is not set. An unknown
// reference (an empty name too) is copied whole and the scan goes on behind
// its closing '%', as Windows does.
template <typename Lookup>
std::string expand_references(const char* text, Lookup lookup) {
    const std::string source = text;
    std::string expanded;
    std::string value;
    std::size_t position = 0;
    while (position < source.size()) {
        std::size_t open = source.find('%', position);
        std::size_t close = open == std::string::npos ? open : source.find('%', open + 1);
        if (close == std::string::npos) break;
        expanded.append(source, position, open - position);
        std::string name = source.substr(open + 1, close - open - 1);
        if (!name.empty() && lookup(name, value)) {
            expanded += value;
        } else {
            expanded.append(source, open, close - open + 1);
        }
        position = close + 1;
    }
    if (position < source.size()) expanded.append(source, position);
    return expanded;
}

}  // namespace platform::detail
