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

int import_gathered(const OrderedImports& steps) {
    std::vector<Ancestry> ancestries;
    ancestries.reserve(steps.objects.size());
    for (const PendingObject& object : steps.objects)
        ancestries.push_back(file_ancestry(object.object_path.c_str(), false));
    for (std::size_t index : ancestry_order(ancestries)) {
        if (platform::interrupted()) return 0;
        if (!steps.objects[index].import()) return 0;
    }
    for (const OrderedStep& step : steps.after) {
        if (platform::interrupted()) return 0;
        if (!step()) return 0;
    }
    return 1;
}

}  // namespace

bool import_settings_accepted(const Settings& settings) {
    return import_mode_accepted(settings) && order_accepted(settings);
}

int for_each_import_file(ScriptRun& run, CommandHandler handler, ParamList& params) {
    if (!ancestry_order_wanted(run.settings)) return for_each_file(run, handler, params, 0, true);
    std::vector<std::string> paths;
    if (!matching_files(params, 0, true, paths)) return 0;
    std::vector<Ancestry> ancestries;
    ancestries.reserve(paths.size());
    for (const std::string& path : paths)
        ancestries.push_back(file_ancestry(path.c_str(), session_is_wide()));
    std::vector<std::string> ordered;
    ordered.reserve(paths.size());
    for (std::size_t index : ancestry_order(ancestries)) ordered.push_back(paths[index]);
    return for_each_path(run, handler, params, 0, ordered);
}

OrderedImports ordered_imports(const Settings& settings) {
    OrderedImports imports;
    imports.gathering = ancestry_order_wanted(settings);
    return imports;
}

int import_in_order(OrderedImports& imports, const std::string& object_path,
                    OrderedStep import) {
    if (!imports.gathering) return import();
    imports.objects.push_back({object_path, std::move(import)});
    return 1;
}

int after_ordered_imports(OrderedImports& imports, OrderedStep step) {
    if (!imports.gathering) return step();
    imports.after.push_back(std::move(step));
    return 1;
}

int finish_ordered_imports(OrderedImports& imports) {
    if (!imports.gathering) return 1;
    return import_gathered(imports);
}
