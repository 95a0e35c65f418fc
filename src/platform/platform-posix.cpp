// The services of platform.h re-created on POSIX systems.
//
// Scripts written on Windows must run here unchanged: every path handed to
// the operating system has its backslashes turned into slashes, file names
// match without regard to letter case, and text files read the way the
// Windows C runtime reads them in text mode.
#include "platform/platform.h"
#include "platform/platform-posix-detail.h"
#include "platform/platform-text.h"
#include "platform/utf.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace platform {
namespace {

// Ctrl-Z: the Windows C runtime ends a text-mode read at this byte.
constexpr int END_OF_TEXT_BYTE = 26;
constexpr const char* INI_BLANKS = " \t\r\v\f";

// ---- error record ----------------------------------------------------------

struct LastError {
    int number = 0;
    std::string loader_text;  // the loader's own words win when present
};

thread_local LastError last_error;

void record_errno(int number) {
    last_error.number = number;
    last_error.loader_text.clear();
}

void record_loader_error() {
    const char* text = dlerror();
    last_error.number = 0;
    last_error.loader_text = text != nullptr ? text : "unknown dynamic loader error";
}

// strerror_r has a GNU and an XSI flavour; one of these overloads fits.
[[maybe_unused]] std::string strerror_result(int result, const char* buffer, int number) {
    if (result == 0) return buffer;
    return "Unknown error " + std::to_string(number);
}

[[maybe_unused]] std::string strerror_result(const char* result, const char*, int) {
    return result;
}

std::string errno_text(int number) {
    char buffer[256] = {};
    return strerror_result(strerror_r(number, buffer, sizeof buffer), buffer, number);
}

// Windows reports a directory opened as a file as "access denied" and a file
// used as a directory as "path not found"; scripts see the Windows codes.
int windows_errno(int number) {
    if (number == EISDIR) return EACCES;
    if (number == ENOTDIR) return ENOENT;
    return number;
}

void record_windows_errno(int number) {
    errno = windows_errno(number);
    record_errno(errno);
}

// ---- letter case -----------------------------------------------------------

thread_local AmbiguousPath pending_ambiguity;
thread_local bool ambiguity_pending = false;

bool is_missing_errno(int number) { return number == ENOENT || number == ENOTDIR; }

// ---- text helpers ----------------------------------------------------------

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_separator(const char* path) { return std::strpbrk(path, "/\\") != nullptr; }

char fold_case(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(const std::string& a, const char* b) {
    std::size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (fold_case(a[i]) != fold_case(b[i])) return false;
    }
    return true;
}

bool ends_with_ignoring_case(const std::string& text, const char* tail) {
    std::size_t length = std::strlen(tail);
    return text.size() >= length && equal_ignoring_case(text.substr(text.size() - length), tail);
}

std::string trimmed(const std::string& text, const char* blanks) {
    std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

// The spelling the operating system understands: slashes only.
std::string os_path(const char* path) {
    std::string converted = path != nullptr ? path : "";
    for (char& c : converted) {
        if (c == '\\') c = '/';
    }
    return converted;
}

// The spelling that reaches `path` (slashes only) on disk; see
// detail::find_spelling. An ambiguous path is noted as `given` spells it,
// leaves ENOENT and gives `spelled` as it was asked for.
detail::PathLookup spelled_on_disk(const std::string& path, const char* given, bool creating,
                                   std::string& spelled, bool tried_as_spelled = false) {
    detail::CaseAmbiguity ambiguity;
    const detail::PathLookup lookup =
        detail::find_spelling(path, creating, tried_as_spelled, spelled, ambiguity);
    if (lookup != detail::PathLookup::AMBIGUOUS) return lookup;
    pending_ambiguity = {given != nullptr ? given : "", ambiguity.part, ambiguity.matches};
    ambiguity_pending = true;
    spelled = path;
    errno = ENOENT;
    return lookup;
}

// After a call on `spelled` failed with `failure`: true with the spelling
// found on disk when it differs; otherwise errno is `failure` again (ENOENT
// for an ambiguous path).
bool respelled(const char* given, int failure, std::string& spelled) {
    if (!is_missing_errno(failure)) return false;
    std::string found;
    const detail::PathLookup lookup = spelled_on_disk(spelled, given, false, found, true);
    if (lookup == detail::PathLookup::AMBIGUOUS) return false;
    errno = failure;
    if (lookup != detail::PathLookup::FOUND || found == spelled) return false;
    spelled = found;
    return true;
}

// ---- wildcard matching -----------------------------------------------------

bool has_wildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

// Windows lets a trailing ".*" match the end of a name, so "*.*" and
// "name.*" also find names without a dot.
bool is_dot_star_tail(const char* pattern) {
    if (*pattern != '.' || pattern[1] != '*') return false;
    for (++pattern; *pattern == '*'; ++pattern) {
    }
    return *pattern == '\0';
}

}  // namespace

// Backtracks only to the last '*' seen, so the cost stays proportional to
// the product of the lengths whatever the number of stars.
bool detail::wildcard_match(const char* pattern, const char* name) {
    const char* star_pattern = nullptr;
    const char* star_name = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (*pattern == '\0') return true;
            star_pattern = pattern;
            star_name = name;
        } else if (*pattern != '\0' && (*pattern == '?' || fold_case(*pattern) == fold_case(*name))) {
            ++pattern;
            ++name;
        } else if (star_pattern != nullptr) {
            pattern = star_pattern;
            name = ++star_name;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0' || is_dot_star_tail(pattern) ||
           (star_pattern != nullptr && is_dot_star_tail(star_pattern));
}

namespace {

// ---- directory search ------------------------------------------------------

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool is_directory_path(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_directory_entry(const std::string& dir, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
    return is_directory_path(dir + "/" + entry.d_name);
}

// A name without wildcards names one file: its exact spelling if present,
// otherwise the first spelling that differs only in letter case.
void keep_single_name(std::vector<FoundFile>& found, const std::string& name) {
    if (found.size() <= 1) return;
    for (const FoundFile& file : found) {
        if (file.name == name) {
            found = {file};
            return;
        }
    }
    found.resize(1);
}

// The order NTFS lists a directory in: names compared as upper case, so a
// pattern selects its files in the same order on every run and every system.
bool listed_before(const FoundFile& a, const FoundFile& b) {
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [&](char x, char y) { return upper(x) < upper(y); });
}

void split_search_pattern(const char* pattern, std::string& dir, std::string& name) {
    std::string path = os_path(pattern);
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = path;
        return;
    }
    dir = path.substr(0, slash == 0 ? 1 : slash);
    name = path.substr(slash + 1);
}

// ---- paths -----------------------------------------------------------------

std::vector<std::string> path_components(const std::string& path) {
    std::vector<std::string> components;
    std::string part;
    for (char c : path + '/') {
        if (!is_separator(c)) {
            part += c;
            continue;
        }
        if (part == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.push_back(part);
        }
        part.clear();
    }
    return components;
}

// "." and ".." folded by spelling alone, as GetFullPathNameA does; a
// trailing separator stays.
std::string folded_absolute_path(const std::string& path) {
    std::string folded;
    for (const std::string& component : path_components(path)) folded += "/" + component;
    if (folded.empty()) return "/";
    if (is_separator(path.back())) folded += '/';
    return folded;
}

// ---- libraries -------------------------------------------------------------

std::string executable_dir() {
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The loader names the file it could not load, which is another library
// when one that the library asked for needs is missing: the library asked
// for is named in front then.
void name_library_in_loader_error(const std::string& path) {
    const std::string& text = last_error.loader_text;
    if (text.size() > path.size() && text.compare(0, path.size(), path) == 0 &&
        text[path.size()] == ':')
        return;
    last_error.loader_text = path + ": " + text;
}

Module load_library_file(const std::string& path) {
    dlerror();
    Module module = dlopen(path.c_str(), RTLD_NOW);
    if (module == nullptr) {
        record_loader_error();
        name_library_in_loader_error(path);
    }
    return module;
}

// Windows looks beside the program first; scripts name libraries "X.dll",
// which this system calls libX.so. True when a candidate file was there,
// whether or not it loaded.
bool load_beside_executable(const std::string& name, Module& module) {
    std::string dir = executable_dir();
    if (dir.empty()) return false;
    std::vector<std::string> candidates = {dir + "/" + name};
    if (ends_with_ignoring_case(name, ".dll")) {
        candidates.push_back(dir + "/lib" + name.substr(0, name.size() - 4) + ".so");
    }
    for (const std::string& candidate : candidates) {
        if (!is_regular_file(candidate)) continue;
        module = load_library_file(candidate);
        return true;
    }
    return false;
}

// ---- text files and INI files ----------------------------------------------

bool read_text_line(TextFile& file, std::string& line) {
    line.clear();
    int c = text_getc(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = text_getc(file)) line += static_cast<char>(c);
    return true;
}

std::string unquoted(const std::string& value) {
    if (value.size() < 2) return value;
    char first = value.front();
    if ((first != '"' && first != '\'') || value.back() != first) return value;
    return value.substr(1, value.size() - 2);
}

}  // namespace

// Only the first section of the wanted name is searched, and its first
// line with the wanted key gives the value.
bool detail::find_profile_value(TextFile& ini, const char* section, const char* key,
                                std::string& value) {
    bool in_section = false;
    bool section_seen = false;
    std::string line;
    while (read_text_line(ini, line)) {
        line = trimmed(line, INI_BLANKS);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (section_seen) return false;
            std::string name = trimmed(line.substr(1, line.find(']') - 1), INI_BLANKS);
            in_section = equal_ignoring_case(name, section);
            section_seen = in_section;
            continue;
        }
        if (!in_section) continue;
        std::size_t equals = line.find('=');
        if (!equal_ignoring_case(trimmed(line.substr(0, equals), INI_BLANKS), key)) continue;
        if (equals != std::string::npos) {
            value = unquoted(trimmed(line.substr(equals + 1), INI_BLANKS));
        }
        return true;
    }
    return false;
}

namespace {

// ---- console ---------------------------------------------------------------

// The terminal mode to put back should Ctrl-C or a kill end the key wait;
// a signal handler can touch nothing richer.
termios saved_terminal_mode{};

void restore_terminal_and_reraise(int signal_number) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal_mode);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

struct KeyWaitSignals {
    struct sigaction old_interrupt {};
    struct sigaction old_terminate {};
};

void install_key_wait_signals(KeyWaitSignals& saved) {
    struct sigaction action {};
    action.sa_handler = restore_terminal_and_reraise;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved.old_interrupt);
    sigaction(SIGTERM, &action, &saved.old_terminate);
}

void restore_key_wait_signals(const KeyWaitSignals& saved) {
    sigaction(SIGINT, &saved.old_interrupt, nullptr);
    sigaction(SIGTERM, &saved.old_terminate, nullptr);
}

bool read_one_byte(unsigned char& byte) {
    for (;;) {
        ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count == 1) return true;
        if (count == 0 || errno != EINTR) return false;
    }
}

// Arrow and function keys arrive as escape sequences; the rest of the
// sequence belongs to the same key press. It follows within a tenth of a
// second, the shortest wait the terminal offers.
void drain_escape_sequence(const termios& raw_mode) {
    termios polling = raw_mode;
    polling.c_cc[VMIN] = 0;
    polling.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &polling);
    unsigned char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) == 1) {
    }
}

void wait_terminal_key() {
    if (tcgetattr(STDIN_FILENO, &saved_terminal_mode) != 0) return;
    KeyWaitSignals saved_signals;
    install_key_wait_signals(saved_signals);
    termios raw_mode = saved_terminal_mode;
    raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
    unsigned char byte = 0;
    if (read_one_byte(byte) && byte == 0x1b) drain_escape_sequence(raw_mode);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal_mode);
    restore_key_wait_signals(saved_signals);
}

// ---- interrupts ------------------------------------------------------------

struct InterruptSignal {
    int number;
    const char* name;
};

constexpr InterruptSignal INTERRUPT_SIGNALS[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

void on_interrupt_signal(int signal_number) {
    const char* name = "a signal";
    for (const InterruptSignal& known : INTERRUPT_SIGNALS)
        if (known.number == signal_number) name = known.name;
    if (!detail::note_interrupt(name)) _exit(1);
}

bool ignored_at_start(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

// ---- errors ---------------------------------------------------------------

std::string last_error_text() {
    if (!last_error.loader_text.empty()) return last_error.loader_text;
    return errno_text(last_error.number);
}

bool last_error_is_missing() {
    return last_error.loader_text.empty() && is_missing_errno(last_error.number);
}

// ---- dynamic libraries ----------------------------------------------------

Module open_library(const char* path) {
    if (path == nullptr || *path == '\0') {
        record_errno(ENOENT);
        return nullptr;
    }
    std::string name = os_path(path);
    Module module = nullptr;
    std::string found;
    if (has_separator(path) &&
        spelled_on_disk(name, path, false, found) == detail::PathLookup::FOUND)
        name = found;
    if (!has_separator(path)) {
        if (load_beside_executable(name, module)) return module;
        // Windows then also searches the current directory; the loader here
        // never does on its own.
        if (is_regular_file(name)) return load_library_file("./" + name);
    }
    return load_library_file(name);
}

void* find_symbol(Module module, const char* name) {
    if (module == nullptr) {
        record_errno(EINVAL);
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) record_loader_error();
    return symbol;
}

void close_library(Module module) {
    if (module != nullptr) dlclose(module);
}

// ---- files and directories --------------------------------------------------

bool find_files(const char* pattern, std::vector<FoundFile>& found) {
    found.clear();
    std::string dir;
    std::string name_pattern;
    split_search_pattern(pattern, dir, name_pattern);
    DirHandle handle(opendir(dir.c_str()));
    if (!handle && respelled(pattern, errno, dir)) handle.reset(opendir(dir.c_str()));
    if (!handle) {
        record_errno(errno == ENOTDIR ? ENOENT : errno);
        return false;
    }
    while (const dirent* entry = readdir(handle.get())) {
        if (!detail::wildcard_match(name_pattern.c_str(), entry->d_name)) continue;
        found.push_back({entry->d_name, is_directory_entry(dir, *entry)});
    }
    std::stable_sort(found.begin(), found.end(), listed_before);
    if (!has_wildcards(name_pattern)) keep_single_name(found, name_pattern);
    if (found.empty()) {
        record_errno(ENOENT);
        return false;
    }
    return true;
}

bool set_current_dir(const char* path) {
    std::string name = os_path(path);
    bool changed = chdir(name.c_str()) == 0;
    if (!changed && respelled(path, errno, name)) changed = chdir(name.c_str()) == 0;
    if (changed) {
        detail::forget_folders();
        return true;
    }
    record_windows_errno(errno);
    return false;
}

std::string current_dir() {
    std::vector<char> buffer(512);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            record_errno(errno);
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string full_path(const char* path) {
    if (path == nullptr || *path == '\0') {
        record_errno(EINVAL);
        return {};
    }
    if (is_separator(path[0])) return folded_absolute_path(path);
    return folded_absolute_path(current_dir() + "/" + path);
}

std::string found_path(const char* path) {
    const std::string given = os_path(path);
    std::string found;
    if (spelled_on_disk(given, path, false, found) == detail::PathLookup::AMBIGUOUS) return given;
    return found;
}

std::string path_identity(const char* path) {
    const std::string found = found_path(path);
    const std::string full = full_path(found.c_str());
    return full.empty() ? found : full;
}

NameMatch match_name(std::string_view found, std::string_view wanted) {
    return detail::match_name(found, wanted);
}

bool take_ambiguous_path(AmbiguousPath& note) {
    if (!ambiguity_pending) return false;
    note = std::move(pending_ambiguity);
    pending_ambiguity = {};
    ambiguity_pending = false;
    return true;
}

void note_ambiguous_path(const AmbiguousPath& note) {
    pending_ambiguity = note;
    ambiguity_pending = true;
}

bool path_exists(const char* path) {
    std::string name = os_path(path);
    struct stat info {};
    if (stat(name.c_str(), &info) == 0) return true;
    if (respelled(path, errno, name) && stat(name.c_str(), &info) == 0) return true;
    record_windows_errno(errno);
    return false;
}

bool regular_file_stamp(const char* path, FileStamp& stamp) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        record_errno(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) return false;
    constexpr std::int64_t NANOSECONDS = 1000000000;
    stamp.identity = static_cast<std::uint64_t>(info.st_ino) ^
                     (static_cast<std::uint64_t>(info.st_dev) << 40);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = info.st_mtim.tv_sec * NANOSECONDS + info.st_mtim.tv_nsec;
    stamp.changed = info.st_ctim.tv_sec * NANOSECONDS + info.st_ctim.tv_nsec;
    return true;
}

bool delete_file(const char* path) {
    std::string name = os_path(path);
    bool deleted = unlink(name.c_str()) == 0;
    if (!deleted && respelled(path, errno, name)) deleted = unlink(name.c_str()) == 0;
    if (deleted) {
        detail::note_name_removed(name);
        return true;
    }
    record_windows_errno(errno);
    return false;
}

namespace {

// One folder of make_directories; a directory already there is kept.
bool make_folder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0777) == 0) {
        detail::note_name_added(folder);
        return true;
    }
    const int failure = errno;
    struct stat info {};
    if (failure == EEXIST && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    record_windows_errno(failure);
    return false;
}

}  // namespace

// The folders there already are taken as found whatever their letter case,
// as Windows takes them; the missing ones are made as spelled.
bool make_directories(const char* path) {
    std::string name = os_path(path);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    std::string spelled;
    if (name.empty() ||
        spelled_on_disk(name, path, true, spelled) == detail::PathLookup::AMBIGUOUS) {
        record_errno(ENOENT);
        return false;
    }
    for (std::size_t end = spelled.find('/', 1); end != std::string::npos;
         end = spelled.find('/', end + 1))
        if (!make_folder(spelled.substr(0, end))) return false;
    return make_folder(spelled);
}

// Writing reaches a file of the name in other letter case, as on Windows,
// so the folder is looked at before a file is made anew.
FILE* open_file(const char* path, const char* mode) {
    std::string posix_mode = mode;
    std::erase(posix_mode, 't');
    std::string name = os_path(path);
    FILE* stream = nullptr;
    if (posix_mode.find_first_of("wa") != std::string::npos) {
        const detail::PathLookup lookup = spelled_on_disk(name, path, true, name);
        if (lookup != detail::PathLookup::AMBIGUOUS)
            stream = std::fopen(name.c_str(), posix_mode.c_str());
        if (stream != nullptr && lookup == detail::PathLookup::MISSING)
            detail::note_name_added(name);
    } else {
        stream = std::fopen(name.c_str(), posix_mode.c_str());
        if (stream == nullptr && respelled(path, errno, name))
            stream = std::fopen(name.c_str(), posix_mode.c_str());
    }
    if (stream == nullptr) {
        record_windows_errno(errno);
        return nullptr;
    }
    // Only a read opens a folder; a write or update of one fails itself.
    struct stat info {};
    if (posix_mode.find_first_of("wa+") == std::string::npos &&
        fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        record_windows_errno(EISDIR);
        return nullptr;
    }
    return stream;
}

bool can_replace_file(const char* path) {
    std::string name = os_path(path);
    struct stat info {};
    int found = lstat(name.c_str(), &info);
    if (found != 0 && is_missing_errno(errno)) {
        const int failure = errno;
        const detail::PathLookup lookup = spelled_on_disk(name, path, true, name, true);
        if (lookup != detail::PathLookup::FOUND)
            return lookup == detail::PathLookup::MISSING && failure == ENOENT;
        found = lstat(name.c_str(), &info);
    }
    if (found != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode) && access(name.c_str(), W_OK) == 0;
}

// The replaced file's permission bits carry over, as writing into it kept them.
bool replace_file(const char* from, const char* to) {
    std::string source = os_path(from);
    std::string target = os_path(to);
    struct stat info {};
    int found = stat(target.c_str(), &info);
    if (found != 0 && is_missing_errno(errno)) {
        const detail::PathLookup lookup = spelled_on_disk(target, to, true, target, true);
        if (lookup == detail::PathLookup::AMBIGUOUS) {
            record_errno(ENOENT);
            return false;
        }
        if (lookup == detail::PathLookup::FOUND) found = stat(target.c_str(), &info);
    }
    if (found == 0) chmod(source.c_str(), info.st_mode & 07777);
    bool renamed = std::rename(source.c_str(), target.c_str()) == 0;
    if (!renamed && respelled(from, errno, source))
        renamed = std::rename(source.c_str(), target.c_str()) == 0;
    if (renamed) {
        detail::note_name_removed(source);
        detail::note_name_added(target);
        return true;
    }
    record_windows_errno(errno);
    return false;
}

FILE* open_file_utf8(const char* path, const char* mode) { return open_file(path, mode); }
bool can_replace_file_utf8(const char* path) { return can_replace_file(path); }
bool replace_file_utf8(const char* from, const char* to) { return replace_file(from, to); }
bool delete_file_utf8(const char* path) { return delete_file(path); }
bool path_exists_utf8(const char* path) { return path_exists(path); }
bool make_directories_utf8(const char* path) { return make_directories(path); }
bool find_files_utf8(const char* pattern, std::vector<FoundFile>& found) {
    return find_files(pattern, found);
}

// Read as bytes: the translation of Windows text mode is done here.
FILE* detail::open_text_stream(const char* path, int& error_number) {
    FILE* stream = open_file(path, "rb");
    if (stream == nullptr) error_number = errno;
    return stream;
}

int detail::read_text_stream(TextFile& file) {
    int c = file.pending;
    file.pending = -1;
    if (c < 0) c = std::fgetc(file.stream);
    if (c == EOF || c == END_OF_TEXT_BYTE) {
        file.at_end = true;
        return EOF;
    }
    if (c != '\r') return c;
    int next = std::fgetc(file.stream);
    if (next == '\n') return '\n';
    if (next == EOF) {
        file.at_end = true;
    } else {
        file.pending = next;
    }
    return '\r';
}

// ---- environment ------------------------------------------------------------

bool set_env(const char* name, const char* value) {
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
        record_errno(EINVAL);
        return false;
    }
    int result = value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    if (result == 0) return true;
    record_errno(errno);
    return false;
}

bool get_env(const char* name, std::string& value) {
    const char* found = std::getenv(name);
    if (found == nullptr) return false;
    value = found;
    return true;
}

std::string expand_env(const char* text) {
    return detail::expand_references(text, [](const std::string& name, std::string& value) {
        return get_env(name.c_str(), value);
    });
}

std::string profile_string(const char* file, const char* section, const char* key,
                           std::size_t buffer_size) {
    if (buffer_size == 0) return {};
    std::string path = detail::profile_file_path(file, std::getenv("WINDIR"));
    TextFile ini;
    int error_number = 0;
    if (!open_text(ini, path.c_str(), error_number)) return {};
    std::string value;
    detail::find_profile_value(ini, section, key, value);
    if (value.size() > buffer_size - 1) value.resize(buffer_size - 1);
    return value;
}

// ---- time, console, processes ----------------------------------------------

// A line reaches a file or pipe when it ends, for whoever watches the log
// and for a run that is killed; a piece of a line waits for its end.
void write_output(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.find('\n') != std::string_view::npos) std::fflush(stdout);
}

// Each interrupt signal blocks the others while its handler runs, so two at
// once are still a first and a second. SA_RESTART lets a read or write under
// way finish instead of failing with EINTR.
void install_interrupt_handlers() {
    struct sigaction action {};
    action.sa_handler = on_interrupt_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const InterruptSignal& known : INTERRUPT_SIGNALS) sigaddset(&action.sa_mask, known.number);
    for (const InterruptSignal& known : INTERRUPT_SIGNALS)
        if (!ignored_at_start(known.number)) sigaction(known.number, &action, nullptr);
}

LocalTime local_time() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    localtime_r(&now.tv_sec, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,   parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     static_cast<int>(now.tv_nsec / 1000000)};
}

// Control bytes are left out: a BEL or ESC in the title would end the
// sequence early and spill the rest onto the screen.
void set_console_title(const char* title) {
    if (!isatty(STDOUT_FILENO)) return;
    std::fputs("\033]0;", stdout);
    for (const char* c = title; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) >= 32 && *c != 127) std::fputc(*c, stdout);
    }
    std::fputc('\a', stdout);
    std::fflush(stdout);
}

void wait_key() {
    std::fflush(stdout);
    if (isatty(STDIN_FILENO)) {
        wait_terminal_key();
        return;
    }
    std::getchar();
}

int run_command(const char* command_line) {
    std::fflush(stdout);
    if (command_line == nullptr) {
        record_errno(EINVAL);
        return -1;
    }
    int status = std::system(command_line);
    if (status == -1) {
        record_errno(errno);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

// ---- text -------------------------------------------------------------------

bool system_to_utf16(std::string_view text, std::u16string& out, std::size_t& bad_at) {
    return utf8_to_utf16(text, out, bad_at);
}

bool system_to_utf8(std::string_view text, std::string& out) {
    out = text;
    return true;
}

bool utf16_to_system(std::u16string_view text, std::string& out, std::size_t& bad_at) {
    return utf16_to_utf8(text, out, bad_at);
}

}  // namespace platform
