#include "source/ancestry_order.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/run.h"
#include "entries/selection.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "source/unchanged_import.h"

namespace {

// The bytes up to the end of the last whole line, so that a line cut by the
// end of what was read is not taken for a shorter one; 16-bit text behind
// its mark is cut at a whole unit.
std::string_view whole_lines(std::string_view bytes) {
    const bool wide = bytes.substr(0, 2) == "\xff\xfe";
    for (std::size_t end = bytes.size(); end > 0; --end) {
        if (bytes[end - 1] != (wide ? '\0' : '\n')) continue;
        if (!wide) return bytes.substr(0, end);
        if (end >= 2 && end % 2 == 0 && bytes[end - 2] == '\n') return bytes.substr(0, end);
    }
    return {};
}

// The ancestry of the export file at `path`. The line that declares it
// comes right behind the header, so the file is read in growing pieces
// until a whole line declares it or the file ends; most of a large
// object's file is never read. A file that cannot be read has no
// ancestry: its import says what is wrong.
Ancestry file_ancestry(const char* path, bool utf8_path) {
    std::FILE* file =
        utf8_path ? platform::open_file_utf8(path, "rb") : platform::open_file(path, "rb");
    if (file == nullptr) return {};
    std::string bytes;
    std::size_t piece = 1024;
    Ancestry ancestry;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + piece);
        const std::size_t got = std::fread(bytes.data() + had, 1, piece, file);
        bytes.resize(had + got);
        if (got < piece) {
            ancestry = ancestry_of_export_bytes(bytes);
            break;
        }
        ancestry = ancestry_of_export_bytes(whole_lines(bytes));
        if (!ancestry.name.empty()) break;
        piece *= 2;
    }
    std::fclose(file);
    return ancestry;
}

}  // namespace

bool import_settings_accepted(const Settings& settings) {
    return import_mode_accepted(settings) && order_accepted(settings);
}

bool import_command_starts(ScriptRun& run) {
    forget_spellings(run.spellings);
    return import_settings_accepted(run.settings);
}

int for_each_import_file(ScriptRun& run, CommandHandler handler, ParamList& params) {
    if (!ancestry_order_wanted(run.settings)) return for_each_file(run, handler, params, 0, true);
    std::vector<std::string> paths;
    if (!matching_files(params, 0, true, paths)) return 0;
    std::vector<std::string> ordered;
    ordered.reserve(paths.size());
    for (std::size_t index : files_in_ancestry_order(paths, session_is_wide()))
        ordered.push_back(paths[index]);
    return for_each_path(run, handler, params, 0, ordered);
}

std::vector<std::size_t> files_in_ancestry_order(const std::vector<std::string>& paths,
                                                 bool utf8_paths) {
    std::vector<Ancestry> ancestries;
    ancestries.reserve(paths.size());
    for (const std::string& path : paths)
        ancestries.push_back(file_ancestry(path.c_str(), utf8_paths));
    return ancestry_order(ancestries);
}
