#include "compile_ops.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "compile.h"
#include "text.h"

namespace orcaref {
namespace {

// An ancestor outside the built-in classes must be a compiled entry of the
// entry's own library or of a library of the session's list. A listed library
// that has gone missing since the list was set simply defines nothing.
//
// The answer needs only one library that has it, so the libraries are looked
// at lazily: first those whose image already holds the ancestor compiled (it
// is usually still there), then the rest in list order until one has it. Only
// an ancestor found nowhere costs a look at every library of the list.
bool visible_in_list(Session& session, std::string_view ancestor) {
    std::vector<const NamedLibrary*> rest;
    for (const NamedLibrary& listed : session.library_list) {
        const auto image = session.libraries.find(listed.path);
        const bool hinted = image != session.libraries.end() && image->second.loaded &&
                            has_compiled_entry(image->second, ancestor);
        if (!hinted) {
            rest.push_back(&listed);
            continue;
        }
        Outcome ignored;
        const Library* library = open_named_library(session, listed, ignored);
        if (library != nullptr && has_compiled_entry(*library, ancestor)) return true;
    }
    for (const NamedLibrary* listed : rest) {
        Outcome ignored;
        const Library* library = open_named_library(session, *listed, ignored);
        if (library != nullptr && has_compiled_entry(*library, ancestor)) return true;
    }
    return false;
}

std::vector<AncestorUse> undefined_in_session(Session& session, const Library& own,
                                              std::string_view source) {
    return undefined_ancestors(ancestor_uses(source), [&](std::string_view ancestor) {
        return has_compiled_entry(own, ancestor) || visible_in_list(session, ancestor);
    });
}

Outcome compile_failure(std::string_view entry_name, const std::vector<AncestorUse>& undefined) {
    return failure(RESULT_COMPILE_ERROR, "entry " + quoted(entry_name) +
                                             " does not compile: undefined ancestor " +
                                             undefined.front().ancestor);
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

std::vector<CompileProblem> rebuild_problems(const std::vector<RebuildItem>& items,
                                             const std::set<std::string>& compiled_names) {
    std::vector<CompileProblem> problems;
    for (const RebuildItem& item : items) {
        if (item.compiled) continue;
        const auto undefined = undefined_in_rebuild(item, compiled_names);
        for (CompileProblem& problem : compile_problems(item.name, undefined)) {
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
    std::vector<AncestorUse> undefined;
    if (entry_type != BINARY_PART_TYPE) {
        undefined = undefined_in_session(session, *image, entry.source);
        entry.compiled = undefined.empty();
    }
    if (store_entry(*image, entry) != RESULT_OK) return library_not_written(library);
    if (undefined.empty()) return success();
    deliver_compile_problems(compile_problems(entry_name, undefined), callback, user_data);
    return compile_failure(entry_name, undefined);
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
    const std::vector<AncestorUse> undefined = undefined_in_session(session, *image, source);
    if (undefined.empty() != was_compiled &&
        store_compiled_flag(*image, key, undefined.empty()) != RESULT_OK) {
        return library_not_written(library);
    }
    if (undefined.empty()) return success();
    deliver_compile_problems(compile_problems(entry_name, undefined), callback, user_data);
    return compile_failure(entry_name, undefined);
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
