// The services of platform.h on Windows: each one calls the Win32 function
// or C runtime routine it is modelled on.
#include "platform/platform.h"
#include "platform/platform-text.h"
#include "platform/utf.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <conio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {
namespace {

// _getch hands over an arrow or function key as a lead byte and a key code.
constexpr int EXTENDED_KEY_LEAD = 0x00;
constexpr int EXTENDED_KEY_LEAD_2 = 0xE0;

thread_local DWORD last_error_code = ERROR_SUCCESS;
// The library a failed load was about: the system's texts for a load do not
// name it, and "%1" in some of them stands for it.
thread_local std::string last_error_library;

// Taken straight after the failing call, before anything else can change it.
void record_system_error() {
    last_error_code = GetLastError();
    last_error_library.clear();
}

void record_error_code(DWORD code) {
    SetLastError(code);
    last_error_code = code;
    last_error_library.clear();
}

void record_library_error(DWORD code, const std::string& library) {
    last_error_code = code;
    last_error_library = library;
}

std::string system_error_text(DWORD code) {
    char* buffer = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer),
        0, nullptr);
    if (length == 0 || buffer == nullptr) return "Error " + std::to_string(code) + "\r\n";
    std::string text(buffer, length);
    LocalFree(buffer);
    return text;
}

// "%1 is not a valid Win32 application." names the library in its place;
// a text without the insert gets the name in front, as the POSIX loader's do.
std::string naming_library(std::string text, const std::string& library) {
    static constexpr std::string_view insert = "%1";
    std::size_t at = text.find(insert);
    if (at == std::string::npos) return library + ": " + text;
    for (; at != std::string::npos; at = text.find(insert, at + library.size()))
        text.replace(at, insert.size(), library);
    return text;
}

DWORD clamped_size(std::size_t size) {
    constexpr std::size_t largest = std::numeric_limits<DWORD>::max();
    return static_cast<DWORD>(size < largest ? size : largest);
}

// The Win32 "how long must the buffer be" protocol: `fill` returns the length
// written when the buffer sufficed, the length needed when it did not, and 0
// on failure.
template <typename Fill>
std::string filled_string(Fill fill) {
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        DWORD length = fill(buffer.data(), clamped_size(buffer.size()));
        if (length == 0) {
            record_system_error();
            return {};
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
    }
}

// LoadLibraryA takes only backslashes as separators in a path.
std::string windows_path(const char* path) {
    std::string converted = path;
    for (char& c : converted) {
        if (c == '/') c = '\\';
    }
    return converted;
}

bool console_input() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool console_output() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// The ANSI code page's text as UTF-16; empty when it does not convert.
std::wstring wide_text(std::string_view text) {
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), units);
    return wide;
}

// The console's own code page (often an OEM one) would show bytes of the
// ANSI code page beyond ASCII as other characters; its wide interface shows
// them as they are. Gives false when the text does not convert.
bool write_console_wide(std::string_view text) {
    const std::wstring wide = wide_text(text);
    if (wide.empty()) return false;
    std::fflush(stdout);
    DWORD written = 0;
    return WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(),
                         static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}

// ---- interrupts ------------------------------------------------------------

// The events of the console that end a run; others (log-off, shutdown) go
// on to the next handler.
const char* console_event_name(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        case CTRL_CLOSE_EVENT: return "the closing of the console";
        default: return nullptr;
    }
}

// Windows runs this on a thread of its own. A second interrupt ends the
// process without the cleanup of ExitProcess, which could wait for a lock
// the stopped main thread holds. Once the handler of a closing console
// returns, Windows ends the process, so it waits here instead: the main
// thread ends the run and the process (within the few seconds the system
// grants).
BOOL WINAPI on_console_event(DWORD event) {
    const char* name = console_event_name(event);
    if (name == nullptr) return FALSE;
    if (!detail::note_interrupt(name)) TerminateProcess(GetCurrentProcess(), 1);
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

// ---- errors ---------------------------------------------------------------

std::string last_error_text() {
    std::string text = system_error_text(last_error_code);
    if (last_error_library.empty()) return text;
    return naming_library(std::move(text), last_error_library);
}

bool last_error_is_missing() {
    switch (last_error_code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_NO_MORE_FILES:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY: return last_error_library.empty();
        default: return false;
    }
}

// ---- dynamic libraries ----------------------------------------------------

// A name with a folder part is loaded with that folder searched first for the
// DLLs the library needs itself: the vendor's DLL lies among the other DLLs
// of its installation, which need not be on the PATH. That search is only
// defined for a full path. A bare name is searched for as LoadLibraryA does.
Module open_library(const char* path) {
    std::string name = windows_path(path);
    HMODULE module = nullptr;
    if (name.find_first_of("\\:") == std::string::npos) {
        module = LoadLibraryA(name.c_str());
    } else {
        std::string full = full_path(name.c_str());
        if (full.empty()) {
            record_library_error(last_error_code, name);
            return nullptr;
        }
        name = std::move(full);
        module = LoadLibraryExA(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) record_library_error(GetLastError(), name);
    return static_cast<Module>(module);
}

void* find_symbol(Module module, const char* name) {
    FARPROC procedure = GetProcAddress(static_cast<HMODULE>(module), name);
    if (procedure == nullptr) {
        record_system_error();
        return nullptr;
    }
    void* symbol = nullptr;
    static_assert(sizeof symbol == sizeof procedure);
    std::memcpy(&symbol, &procedure, sizeof symbol);
    return symbol;
}

void close_library(Module module) {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

// ---- files and directories --------------------------------------------------

bool find_files(const char* pattern, std::vector<FoundFile>& found) {
    found.clear();
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) {
        record_system_error();
        return false;
    }
    do {
        found.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return true;
}

bool set_current_dir(const char* path) {
    if (SetCurrentDirectoryA(path)) return true;
    record_system_error();
    return false;
}

std::string current_dir() {
    return filled_string([](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); });
}

std::string full_path(const char* path) {
    return filled_string(
        [path](char* buffer, DWORD size) { return GetFullPathNameA(path, size, buffer, nullptr); });
}

bool path_exists(const char* path) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    record_system_error();
    return false;
}

bool regular_file_stamp(const char* path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        record_system_error();
        return false;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    stamp.identity = 0;
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    stamp.changed = 0;
    return true;
}

// Change notices on Windows name folders, not files, and come late for a
// file still open: every file is looked at instead.
int watch_file(const char*) { return -1; }
void collect_file_changes() {}
std::uint64_t file_changes(int) { return 0; }

// Windows itself finds names whatever their letter case.
std::string found_path(const char* path) { return path != nullptr ? path : ""; }

bool take_ambiguous_path(AmbiguousPath&) { return false; }
// Never taken, so never handed back.
void note_ambiguous_path(const AmbiguousPath&) {}

// The full path in upper case, as names are compared without regard to
// case (see match_name); its UTF-16 units' bytes make the key.
std::string path_identity(const char* path) {
    std::string full = full_path(path);
    if (full.empty() && path != nullptr) full = path;
    const std::wstring wide = wide_text(full);
    if (wide.empty()) return full;
    const int length = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(),
                      length, nullptr, nullptr, 0) != length)
        upper = wide;
    return std::string(reinterpret_cast<const char*>(upper.data()), upper.size() * sizeof(wchar_t));
}

// NTFS compares names through its table of upper-case characters, which the
// ordinal comparison without regard to case uses too.
NameMatch match_name(std::string_view found, std::string_view wanted) {
    const std::wstring wide_found = wide_text(found);
    const std::wstring wide_wanted = wide_text(wanted);
    const int compared =
        CompareStringOrdinal(wide_found.data(), static_cast<int>(wide_found.size()),
                             wide_wanted.data(), static_cast<int>(wide_wanted.size()), TRUE);
    return compared == CSTR_EQUAL ? NameMatch::SAME : NameMatch::DIFFERENT;
}

namespace {

bool is_path_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the folders of `path` begin: behind "X:\", "\\server\share\" or a
// leading separator, which are never made.
std::size_t first_folder_at(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':')
        return path.size() > 2 && is_path_separator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
        std::size_t at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part) {
            while (at < path.size() && !is_path_separator(path[at])) ++at;
            if (at < path.size()) ++at;
        }
        return at;
    }
    return !path.empty() && is_path_separator(path[0]) ? 1 : 0;
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// CreateDirectoryW for each folder from the top; one already there is kept
// when it is a directory, whatever the call said of it (a protected folder
// may answer "access denied" rather than "already exists").
bool make_wide_directories(std::wstring path) {
    while (path.size() > 1 && is_path_separator(path.back())) path.pop_back();
    if (path.empty()) {
        record_error_code(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::size_t end = first_folder_at(path);
    while (end < path.size()) {
        while (end < path.size() && !is_path_separator(path[end])) ++end;
        const std::wstring folder = path.substr(0, end);
        if (!CreateDirectoryW(folder.c_str(), nullptr)) {
            const DWORD code = GetLastError();
            if (!is_directory(folder)) {
                record_error_code(code);
                return false;
            }
        }
        ++end;
    }
    return true;
}

}  // namespace

bool make_directories(const char* path) {
    const std::wstring name = wide_text(path);
    if (name.empty() && *path != '\0') {
        record_error_code(ERROR_INVALID_NAME);
        return false;
    }
    return make_wide_directories(name);
}

bool delete_file(const char* path) {
    if (DeleteFileA(path)) return true;
    record_system_error();
    return false;
}

FILE* open_file(const char* path, const char* mode) {
    FILE* stream = std::fopen(path, mode);
    if (stream == nullptr) record_system_error();
    return stream;
}

namespace {

// A UTF-8 path as the wide file interface takes it; bytes that are not UTF-8
// fail as a name the system cannot use.
bool utf8_path(const char* path, std::wstring& name) {
    std::u16string units;
    std::size_t bad_at = 0;
    if (!utf8_to_utf16(path, units, bad_at)) {
        record_error_code(ERROR_INVALID_NAME);
        return false;
    }
    name.assign(units.begin(), units.end());
    return true;
}

// The file's attributes as read, then a probe opened on demand; the rules
// are those of can_replace_file below.
template <typename OpenProbe>
bool can_replace_file_with(DWORD attributes, OpenProbe open_probe) {
    constexpr DWORD NOT_REPLACED = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM;
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & NOT_REPLACED) != 0) return false;
    HANDLE probe = open_probe();
    if (probe == INVALID_HANDLE_VALUE) return false;
    const bool on_disk = GetFileType(probe) == FILE_TYPE_DISK;
    CloseHandle(probe);
    return on_disk;
}

}  // namespace

// fopen refuses to write over a hidden or system file, which a rename would
// replace; the probe asks for what the rename needs besides what fopen asks
// for: DELETE access, which a process holding the file without sharing
// deletion refuses. A device (as a link to one seen through Wine) is no
// disk file.
bool can_replace_file(const char* path) {
    return can_replace_file_with(GetFileAttributesA(path), [path] {
        return CreateFileA(path, GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    });
}

bool replace_file(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    record_system_error();
    return false;
}

FILE* open_file_utf8(const char* path, const char* mode) {
    std::wstring name;
    if (!utf8_path(path, name)) return nullptr;
    const std::wstring wide_mode(mode, mode + std::strlen(mode));
    FILE* stream = _wfopen(name.c_str(), wide_mode.c_str());
    if (stream == nullptr) record_system_error();
    return stream;
}

bool can_replace_file_utf8(const char* path) {
    std::wstring name;
    if (!utf8_path(path, name)) return false;
    return can_replace_file_with(GetFileAttributesW(name.c_str()), [&name] {
        return CreateFileW(name.c_str(), GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    });
}

bool replace_file_utf8(const char* from, const char* to) {
    std::wstring source;
    std::wstring target;
    if (!utf8_path(from, source) || !utf8_path(to, target)) return false;
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    record_system_error();
    return false;
}

bool path_exists_utf8(const char* path) {
    std::wstring name;
    if (!utf8_path(path, name)) return false;
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    record_system_error();
    return false;
}

bool make_directories_utf8(const char* path) {
    std::wstring name;
    if (!utf8_path(path, name)) return false;
    return make_wide_directories(name);
}

bool find_files_utf8(const char* pattern, std::vector<FoundFile>& found) {
    found.clear();
    std::wstring wide_pattern;
    if (!utf8_path(pattern, wide_pattern)) return false;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(wide_pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        record_system_error();
        return false;
    }
    do {
        const std::u16string_view units(reinterpret_cast<const char16_t*>(data.cFileName));
        std::string name;
        std::size_t bad_at = 0;
        if (utf16_to_utf8(units, name, bad_at))
            found.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &data));
    FindClose(search);
    if (!found.empty()) return true;
    record_error_code(ERROR_FILE_NOT_FOUND);
    return false;
}

bool delete_file_utf8(const char* path) {
    std::wstring name;
    if (!utf8_path(path, name)) return false;
    if (DeleteFileW(name.c_str())) return true;
    record_system_error();
    return false;
}

// The C runtime's text mode does the translation.
FILE* detail::open_text_stream(const char* path, int& error_number) {
    FILE* stream = std::fopen(path, "rt");
    if (stream != nullptr) return stream;
    error_number = errno;
    record_system_error();
    return nullptr;
}

int detail::read_text_stream(TextFile& file) {
    int c = std::fgetc(file.stream);
    if (c == EOF) file.at_end = true;
    return c;
}

// ---- environment ------------------------------------------------------------

bool set_env(const char* name, const char* value) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
        record_error_code(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (SetEnvironmentVariableA(name, value)) return true;
    record_system_error();
    return false;
}

bool get_env(const char* name, std::string& value) {
    SetLastError(ERROR_SUCCESS);
    DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) {  // not set, or set to nothing
        value.clear();
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    value.assign(needed, '\0');
    DWORD length = GetEnvironmentVariableA(name, value.data(), needed);
    value.resize(length < needed ? length : 0);
    return true;
}

// ExpandEnvironmentStringsA itself stops at 32K characters and cuts the
// rest away without a word; the scan is ours, the values are Windows's.
std::string expand_env(const char* text) {
    return detail::expand_references(text, [](const std::string& name, std::string& value) {
        return get_env(name.c_str(), value);
    });
}

std::string profile_string(const char* file, const char* section, const char* key,
                           std::size_t buffer_size) {
    if (buffer_size == 0) return {};
    std::string buffer(buffer_size, '\0');
    SetLastError(ERROR_SUCCESS);  // a found value leaves the code alone
    DWORD length = GetPrivateProfileStringA(section, key, "", buffer.data(),
                                            clamped_size(buffer.size()), file);
    if (GetLastError() != ERROR_SUCCESS) record_system_error();
    buffer.resize(length);
    return buffer;
}

// ---- time, console, processes ----------------------------------------------

LocalTime local_time() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

// The C runtime buffers a file or pipe whole (it has no line buffering), so
// a line is pushed out when it ends, for whoever watches the log and for a
// run that is killed.
void write_output(std::string_view text) {
    static const bool to_console = console_output();
    if (text.empty()) return;
    if (to_console && write_console_wide(text)) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.find('\n') != std::string_view::npos) std::fflush(stdout);
}

void install_interrupt_handlers() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void set_console_title(const char* title) { SetConsoleTitleA(title); }

// Without a console to read from (input redirected, an unattended run) the
// key is one byte of standard input, and its end counts as a key.
void wait_key() {
    std::fflush(stdout);
    if (!console_input()) {
        std::getchar();
        return;
    }
    int key = _getch();
    if (key == EXTENDED_KEY_LEAD || key == EXTENDED_KEY_LEAD_2) _getch();
}

int run_command(const char* command_line) {
    std::fflush(stdout);
    int status = std::system(command_line);
    if (status == -1) record_system_error();
    return status;
}

unsigned long process_id() { return GetCurrentProcessId(); }

// ---- text -------------------------------------------------------------------
// Windows reports no offset for a failed conversion: `bad_at` is then 0.

bool system_to_utf16(std::string_view text, std::u16string& out, std::size_t& bad_at) {
    out.clear();
    bad_at = 0;
    if (text.empty()) return true;
    if (GetACP() == CP_UTF8) return utf8_to_utf16(text, out, bad_at);
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length,
                                          nullptr, 0);
    if (units <= 0) return false;
    out.resize(static_cast<std::size_t>(units));
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length,
                               reinterpret_cast<wchar_t*>(out.data()), units) == units;
}

bool system_to_utf8(std::string_view text, std::string& out) {
    std::u16string units;
    std::size_t bad_at = 0;
    return system_to_utf16(text, units, bad_at) && utf16_to_utf8(units, out, bad_at);
}

bool utf16_to_system(std::u16string_view text, std::string& out, std::size_t& bad_at) {
    out.clear();
    bad_at = 0;
    if (text.empty()) return true;
    if (GetACP() == CP_UTF8) return utf16_to_utf8(text, out, bad_at);
    bad_at = find_unpaired_surrogate(text);
    if (bad_at != std::u16string_view::npos) return false;
    bad_at = 0;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    BOOL lost = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr,
                                          0, nullptr, &lost);
    if (bytes <= 0 || lost) return false;
    out.resize(static_cast<std::size_t>(bytes));
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, out.data(), bytes,
                               nullptr, &lost) == bytes &&
           !lost;
}

}  // namespace platform
