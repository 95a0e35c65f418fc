#include "compile_ops.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compile.h"
#include "text.h"

namespace orcaref {
namespace {

struct FoundClass {
    const Library* library = nullptr;
    const Entry* entry = nullptr;
};

// True when the library holds the class compiled: the search is over.
bool take_class(const Library* library, std::string_view name, FoundClass& found) {
    if (library == nullptr) return false;
    const Entry* entry = find_class_entry(*library, name);
    if (entry == nullptr) return false;
    if (entry->compiled || found.entry == nullptr) found = FoundClass{library, entry};
    return entry->compiled;
}

// Looks for the class in the library at `place` in the list, and remembers
// the place when the class is compiled there.
bool take_listed_class(Session& session, std::size_t place, std::string_view name,
                       const std::string& folded, FoundClass& found) {
    Outcome ignored;
    const Library* library = open_named_library(session, session.library_list[place], ignored);
    if (!take_class(library, name, found)) return false;
    session.class_homes[folded] = place;
    return true;
}

// The entry a class named in a source of `own` stands for. The compile rule
// binds a compiled entry of `own` or of a library of the session's list; where
// there is none, the first uncompiled one met still has a parent for a climb
// to follow. A listed library that has gone missing since the list was set
// simply defines nothing.
//
// A compiled entry ends the search, so the libraries are looked at lazily:
// first the place in the list where the class was last found (a place of a
// list set since names another library of the list, which is as good a
// guess), then those whose image already holds the class compiled, then the
// rest in list order until one has it. A climb asks for each class of a
// chain, so a class found before costs one look, not a walk of the list; only
// a class compiled nowhere costs a look at every library of the list.
FoundClass find_class(Session& session, const Library& own, std::string_view name) {
    FoundClass found;
    if (take_class(&own, name, found)) return found;
    const std::string folded = fold_case(name);
    const auto home = session.class_homes.find(folded);
    if (home != session.class_homes.end() && home->second < session.library_list.size() &&
        take_listed_class(session, home->second, name, folded, found)) {
        return found;
    }
    std::vector<std::size_t> rest;
    for (std::size_t place = 0; place < session.library_list.size(); ++place) {
        const auto image = session.libraries.find(session.library_list[place].path);
        const bool hinted = image != session.libraries.end() && image->second.loaded &&
                            has_compiled_entry(image->second, name);
        if (!hinted) {
            rest.push_back(place);
        } else if (take_listed_class(session, place, name, folded, found)) {
            return found;
        }
    }
    for (const std::size_t place : rest) {
        if (take_listed_class(session, place, name, folded, found)) return found;
    }
    return found;
}

// An ancestor is defined when the first class of the climb is compiled; the
// climb itself goes on through uncompiled classes too, so that a cycle is
// named as such from each class on it, whichever was compiled last.
std::vector<AncestorFault> faults_in_session(Session& session, const Library& own,
                                             std::string_view entry_name, std::string_view source) {
    std::vector<AncestorFault> faults;
    for (AncestorUse& use : ancestor_uses(source)) {
        if (is_builtin_class(use.ancestor)) continue;
        const Library* place = &own;
        std::optional<bool> defined;
        std::vector<std::string> cycle =
            inheritance_cycle(entry_name, use.ancestor, [&](std::string_view name) {
                const FoundClass found = find_class(session, *place, name);
                if (!defined) defined = found.entry != nullptr && found.entry->compiled;
                if (found.entry == nullptr) return std::string();
                place = found.library;
                return std::string(first_ancestor(found.entry->source));
            });
        if (!cycle.empty() || !defined.value_or(false)) {
            faults.push_back(AncestorFault{std::move(use), std::move(cycle)});
        }
    }
    return faults;
}

Outcome compile_failure(std::string_view entry_name, const std::vector<AncestorFault>& faults) {
    return failure(RESULT_COMPILE_ERROR, "entry " + quoted(entry_name) +
                                             " does not compile: " + fault_text(faults.front()));
}

bool check_import_arguments(const char* entry_name, std::int32_t entry_type, const char* comment,
                            const char* source, std::int32_t source_length, Outcome& outcome) {
    if (!check_entry_arguments(entry_name, entry_type, outcome)) return false;
    if (source_length < 0 || (source == nullptr && source_length > 0) ||
        static_cast<std::size_t>(source_length) % SOURCE_UNIT_BYTES != 0) {
        outcome = failure(RESULT_INVALID_ARGUMENT, "invalid source of length " +
                                                       std::to_string(source_length) +
                                                       " for entry " + quoted(entry_name));
        return false;
    }
    if (comment != nullptr && boundary_length(comment) > MAX_COMMENT_BYTES) {
        outcome = failure(RESULT_INVALID_ARGUMENT,
                          "comment of entry " + quoted(entry_name) + " is longer than 255 bytes");
        return false;
    }
    return true;
}

// A null comment keeps the one of the entry being replaced.
Entry entry_to_import(const Library& library, const char* entry_name, std::int32_t entry_type,
                      const char* comment, const char* source, std::int32_t source_length) {
    Entry entry;
    entry.name = entry_name;
    entry.type = entry_type;
    if (comment != nullptr) {
        entry.comment = comment;
    } else if (const Entry* old = find_entry(library, entry_key(entry_name, entry_type))) {
        entry.comment = old->comment;
    }
    if (source_length > 0) {
        entry.source = stored_source(source, static_cast<std::size_t>(source_length));
    }
    entry.create_time = static_cast<std::int32_t>(std::time(nullptr));
    return entry;
}

// ---- rebuild -----------------------------------------------------------------

// A library of the list, opened, under the name the list gave it.
struct ListedImage {
    Library* library = nullptr;
    std::string given;
};

struct RebuildItem {
    const ListedImage* listed = nullptr;
    EntryKey key;
    std::string name;
    std::vector<AncestorUse> uses;
    bool was_compiled = false;
    bool compiled = false;
};

bool is_open(const std::vector<ListedImage>& libraries, const Library* library) {
    return std::any_of(libraries.begin(), libraries.end(),
                       [&](const ListedImage& listed) { return listed.library == library; });
}

// Each library once, even when the list names it twice.
bool open_list(Session& session, std::vector<ListedImage>& libraries, Outcome& outcome) {
    for (const NamedLibrary& listed : session.library_list) {
        Library* library = open_named_library(session, listed, outcome);
        if (library == nullptr) return false;
        if (!is_open(libraries, library)) libraries.push_back(ListedImage{library, listed.given});
    }
    return true;
}

std::vector<RebuildItem> rebuild_items(const std::vector<ListedImage>& libraries) {
    std::vector<RebuildItem> items;
    for (const ListedImage& listed : libraries) {
        for (const auto& [key, entry] : listed.library->entries) {
            if (entry.type > LAST_LISTED_TYPE) continue;
            items.push_back(RebuildItem{&listed, key, entry.name, ancestor_uses(entry.source),
                                        entry.compiled, false});
        }
    }
    return items;
}

std::vector<AncestorUse> undefined_in_rebuild(const RebuildItem& item,
                                              const std::set<std::string>& compiled_names) {
    return undefined_ancestors(item.uses, [&](std::string_view ancestor) {
        return compiled_names.count(fold_case(ancestor)) > 0;
    });
}

// Pass after pass, each entry compiles once all its ancestors have; the
// passes end when one compiles nothing new.
std::set<std::string> compile_in_passes(std::vector<RebuildItem>& items) {
    std::set<std::string> compiled_names;
    bool progress = true;
    while (progress) {
        progress = false;
        for (RebuildItem& item : items) {
            if (item.compiled || !undefined_in_rebuild(item, compiled_names).empty()) continue;
            item.compiled = true;
            compiled_names.insert(item.key.first);
            progress = true;
        }
    }
    return compiled_names;
}

bool store_rebuild_flags(const std::vector<RebuildItem>& items, Outcome& outcome) {
    for (const RebuildItem& item : items) {
        if (item.compiled == item.was_compiled) continue;
        if (store_compiled_flag(*item.listed->library, item.key, item.compiled) != RESULT_OK) {
            outcome = library_not_written(item.listed->given);
            return false;
        }
    }
    return true;
}

// No class on a cycle ever compiles in the passes, so each is reported by
// the same climb as on import: up through the first ancestor of the entry of
// each name, the first of the list where a name is several entries.
std::map<std::string, const RebuildItem*> items_by_name(const std::vector<RebuildItem>& items) {
    std::map<std::string, const RebuildItem*> by_name;
    for (const RebuildItem& item : items) by_name.emplace(item.key.first, &item);
    return by_name;
}

std::vector<AncestorFault> rebuild_faults(
    const RebuildItem& item, const std::set<std::string>& compiled_names,
    const std::map<std::string, const RebuildItem*>& by_name) {
    const auto parent_of = [&](std::string_view name) {
        const auto found = by_name.find(fold_case(name));
        if (found == by_name.end() || found->second->uses.empty()) return std::string();
        return found->second->uses.front().ancestor;
    };
    std::vector<AncestorFault> faults;
    for (AncestorUse& use : undefined_in_rebuild(item, compiled_names)) {
        std::vector<std::string> cycle = inheritance_cycle(item.name, use.ancestor, parent_of);
        faults.push_back(AncestorFault{std::move(use), std::move(cycle)});
    }
    return faults;
}

std::vector<CompileProblem> rebuild_problems(const std::vector<RebuildItem>& items,
                                             const std::set<std::string>& compiled_names) {
    const std::map<std::string, const RebuildItem*> by_name = items_by_name(items);
    std::vector<CompileProblem> problems;
    for (const RebuildItem& item : items) {
        if (item.compiled) continue;
        const auto faults = rebuild_faults(item, compiled_names, by_name);
        for (CompileProblem& problem : compile_problems(item.name, faults)) {
            problems.push_back(std::move(problem));
        }
    }
    return problems;
}

std::size_t count_failed(const std::vector<RebuildItem>& items) {
    std::size_t failed = 0;
    for (const RebuildItem& item : items) failed += item.compiled ? 0 : 1;
    return failed;
}

}  // namespace

Outcome import_entry(Session& session, const char* library, const char* entry_name,
                     std::int32_t entry_type, const char* comment, const char* source,
                     std::int32_t source_length, CompileCallback callback, void* user_data) {
    Outcome outcome;
    if (!check_import_arguments(entry_name, entry_type, comment, source, source_length, outcome)) {
        return outcome;
    }
    Library* image = open_library_to_write(session, library, outcome);
    if (image == nullptr) return outcome;
    Entry entry = entry_to_import(*image, entry_name, entry_type, comment, source, source_length);
    std::vector<AncestorFault> faults;
    if (entry_type != BINARY_PART_TYPE) {
        faults = faults_in_session(session, *image, entry_name, entry.source);
        entry.compiled = faults.empty();
    }
    if (store_entry(*image, entry) != RESULT_OK) return library_not_written(library);
    if (faults.empty()) return success();
    deliver_compile_problems(compile_problems(entry_name, faults), callback, user_data);
    return compile_failure(entry_name, faults);
}

Outcome regenerate_entry(Session& session, const char* library, const char* entry_name,
                         std::int32_t entry_type, CompileCallback callback, void* user_data) {
    Outcome outcome;
    if (!check_entry_arguments(entry_name, entry_type, outcome)) return outcome;
    Library* image = open_library_to_write(session, library, outcome);
    if (image == nullptr) return outcome;
    const EntryKey key = entry_key(entry_name, entry_type);
    const Entry* entry = find_entry(*image, key);
    if (entry == nullptr) return entry_not_found(entry_name, entry_type, library);
    if (entry_type == BINARY_PART_TYPE) return success();
    const bool was_compiled = entry->compiled;
    const std::string source = entry->source;
    const std::vector<AncestorFault> faults =
        faults_in_session(session, *image, entry_name, source);
    if (faults.empty() != was_compiled &&
        store_compiled_flag(*image, key, faults.empty()) != RESULT_OK) {
        return library_not_written(library);
    }
    if (faults.empty()) return success();
    deliver_compile_problems(compile_problems(entry_name, faults), callback, user_data);
    return compile_failure(entry_name, faults);
}

Outcome rebuild_application(Session& session, std::int32_t rebuild_type, CompileCallback callback,
                            void* user_data) {
    if (rebuild_type < 0 || rebuild_type > 2) {
        return failure(RESULT_INVALID_ARGUMENT,
                       "invalid rebuild type " + std::to_string(rebuild_type));
    }
    if (session.library_list.empty()) return failure(RESULT_NO_LIBRARY_LIST, "no library list set");
    Outcome outcome;
    std::vector<ListedImage> libraries;
    if (!open_list(session, libraries, outcome)) return outcome;
    std::vector<RebuildItem> items = rebuild_items(libraries);
    const std::set<std::string> compiled_names = compile_in_passes(items);
    if (!store_rebuild_flags(items, outcome)) return outcome;
    const std::size_t failed = count_failed(items);
    if (failed == 0) return success();
    deliver_compile_problems(rebuild_problems(items, compiled_names), callback, user_data);
    return failure(
        RESULT_COMPILE_ERROR,
        std::to_string(failed) + (failed == 1 ? " entry does" : " entries do") + " not compile");
}

}  // namespace orcaref
