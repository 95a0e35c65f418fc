#include "entry_ops.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "paths.h"
#include "text.h"
#include "wide_text.h"

namespace orcaref {
namespace {

// The reader of an export file takes the character right before a binary
// part's marker for the end of the source and drops it. So the source of an
// entry with a binary part is given out ending in CR LF: the reader drops the
// LF, the next export puts it back, and import and export cycle byte for byte.
std::string_view line_end_completion(const Library& library, const Entry& entry) {
    if (entry.type == BINARY_PART_TYPE) return {};
    if (find_entry(library, entry_key(entry.name, BINARY_PART_TYPE)) == nullptr) return {};
    const std::string_view source = entry.source;
    if (source.ends_with("\r\n")) return {};
    return source.ends_with('\r') ? "\n" : "\r\n";
}

// The size of the source as the caller receives it, in the caller's bytes.
std::size_t given_source_size(const Entry& entry, std::string_view completion) {
    return entry.boundary_size + boundary_source_size(completion);
}

std::int32_t given_source_size(const Library& library, const Entry& entry) {
    return static_cast<std::int32_t>(given_source_size(entry, line_end_completion(library, entry)));
}

// What the directory hands out, copied before the first callback: a callback
// may change or reload the very library being listed.
struct ListedEntry {
    std::string name;
    std::string comment;
    std::int32_t create_time = 0;
    std::int32_t size = 0;
    int type = 0;
};

std::vector<ListedEntry> snapshot_listing(const Library& library) {
    std::vector<ListedEntry> listing;
    listing.reserve(library.entries.size());
    for (const auto& [key, entry] : library.entries) {
        if (entry.type > LAST_LISTED_TYPE) continue;
        listing.push_back(ListedEntry{entry.name, entry.comment, entry.create_time,
                                      given_source_size(library, entry), entry.type});
    }
    return listing;
}

void report_listing(const std::vector<ListedEntry>& listing, DirCallback callback,
                    void* user_data) {
    for (const ListedEntry& listed : listing) {
        DirRecord record{};
        copy_to_buffer(listed.comment, record.comment, ORCA_TEXT_SIZE);
        record.create_time = listed.create_time;
        record.entry_size = listed.size;
        const BoundaryText name = boundary_text(listed.name);
        record.entry_name = name.c_str();
        record.entry_type = listed.type;
        callback(&record, user_data);
    }
}

// A binary part belongs to the name, so it goes only with the last entry of
// that name.
std::int32_t remove_orphaned_binary_part(Library& library, const std::string& name) {
    const EntryKey binary_key = entry_key(name, BINARY_PART_TYPE);
    if (find_entry(library, binary_key) == nullptr || has_entry_named(library, name)) {
        return RESULT_OK;
    }
    return remove_entry(library, binary_key);
}

// The entry and, unless it is itself one, its binary part.
std::vector<Entry> entries_to_copy(const Library& library, const EntryKey& key) {
    std::vector<Entry> copies;
    const Entry* entry = find_entry(library, key);
    if (entry == nullptr) return copies;
    copies.push_back(*entry);
    if (key.second != BINARY_PART_TYPE) {
        const Entry* binary = find_entry(library, {key.first, BINARY_PART_TYPE});
        if (binary != nullptr) copies.push_back(*binary);
    }
    return copies;
}

// An empty text in a buffer counted in bytes: as much of a NUL as fits.
void clear_buffer(char* buffer, std::int32_t size) {
    if (size < 1) return;
    const auto bytes = static_cast<std::size_t>(size);
    std::memset(buffer, 0, std::min(bytes, SOURCE_UNIT_BYTES));
}

// Why a library could not be made, as the end of the error text; empty when
// the system gave no reason worth naming. The folder is named as the caller
// spelled it.
std::string creation_obstacle(const std::string& given, const std::string& path,
                              std::error_code error) {
    const std::string parent = folder_part(path);
    std::string folder = folder_part(given);
    if (folder.empty()) folder = kept_spelling(parent);
    std::error_code ignored;
    const auto status = std::filesystem::status(std::filesystem::path(parent), ignored);
    if (!parent.empty() && status.type() == std::filesystem::file_type::not_found) {
        return ": folder " + orcaref::quoted(folder) + " does not exist";
    }
    if (!parent.empty() && std::filesystem::exists(status) &&
        !std::filesystem::is_directory(status)) {
        return ": " + orcaref::quoted(folder) + " is not a folder";
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return ": permission denied";
    }
    return {};
}

}  // namespace

Outcome create_library(const char* library, const char* comment) {
    if (library == nullptr) return failure(RESULT_INVALID_ARGUMENT, "library name is missing");
    const std::string_view comment_text = comment != nullptr ? comment : "";
    if (boundary_length(comment_text) > MAX_COMMENT_BYTES) {
        return failure(RESULT_INVALID_ARGUMENT,
                       "comment of library " + quoted(library) + " is longer than 255 bytes");
    }
    Outcome outcome;
    std::string path;
    if (!resolve_given_path(library, path, outcome)) return outcome;
    std::error_code error;
    switch (create_library_file(path, comment_text, error)) {
        case RESULT_OK:
            return success();
        case RESULT_LIBRARY_EXISTS:
            return failure(RESULT_LIBRARY_EXISTS, "library " + quoted(library) + " already exists");
        default:
            return failure(RESULT_WRITE_FAILED, "cannot create library " + quoted(library) +
                                                    creation_obstacle(library, path, error));
    }
}

Outcome list_directory(Session& session, const char* library, BoundaryChar* comment_buffer,
                       std::int32_t comment_size, DirCallback callback, void* user_data) {
    Outcome outcome;
    const Library* image = open_library(session, library, outcome);
    if (image == nullptr) return outcome;
    copy_to_buffer(image->comment, comment_buffer, comment_size);
    if (callback == nullptr) return success();
    report_listing(snapshot_listing(*image), callback, user_data);
    return success();
}

Outcome copy_entry(Session& session, const char* source_library, const char* destination_library,
                   const char* entry_name, std::int32_t entry_type) {
    Outcome outcome;
    if (!check_entry_arguments(entry_name, entry_type, outcome)) return outcome;
    const Library* source = open_library(session, source_library, outcome);
    if (source == nullptr) return outcome;
    const std::vector<Entry> copies = entries_to_copy(*source, entry_key(entry_name, entry_type));
    if (copies.empty()) return entry_not_found(entry_name, entry_type, source_library);
    Library* destination = open_library_to_write(session, destination_library, outcome);
    if (destination == nullptr) return outcome;
    for (const Entry& entry : copies) {
        if (store_entry(*destination, entry) != RESULT_OK) {
            return library_not_written(destination_library);
        }
    }
    return success();
}

Outcome delete_entry(Session& session, const char* library, const char* entry_name,
                     std::int32_t entry_type) {
    Outcome outcome;
    if (!check_entry_arguments(entry_name, entry_type, outcome)) return outcome;
    Library* image = open_library_to_write(session, library, outcome);
    if (image == nullptr) return outcome;
    const EntryKey key = entry_key(entry_name, entry_type);
    if (find_entry(*image, key) == nullptr) return entry_not_found(entry_name, entry_type, library);
    if (remove_entry(*image, key) != RESULT_OK ||
        remove_orphaned_binary_part(*image, entry_name) != RESULT_OK) {
        return library_not_written(library);
    }
    return success();
}

Outcome describe_entry(Session& session, const char* library, const char* entry_name,
                       std::int32_t entry_type, EntryInfoRecord* info) {
    Outcome outcome;
    if (!check_entry_arguments(entry_name, entry_type, outcome)) return outcome;
    if (info == nullptr) {
        return failure(RESULT_INVALID_ARGUMENT, "entry information record is missing");
    }
    const Library* image = open_library(session, library, outcome);
    if (image == nullptr) return outcome;
    const Entry* entry = find_entry(*image, entry_key(entry_name, entry_type));
    if (entry == nullptr) return entry_not_found(entry_name, entry_type, library);
    const std::int32_t size = given_source_size(*image, *entry);
    copy_to_buffer(entry->comment, info->comment, ORCA_TEXT_SIZE);
    info->create_time = entry->create_time;
    // A binary part is object code already.
    info->object_size = (entry->compiled || entry->type == BINARY_PART_TYPE) ? size : 0;
    info->source_size = size;
    return success();
}

Outcome export_entry(Session& session, const char* library, const char* entry_name,
                     std::int32_t entry_type, char* buffer, std::int32_t buffer_size) {
    Outcome outcome;
    if (!check_entry_arguments(entry_name, entry_type, outcome)) return outcome;
    if (buffer == nullptr) return failure(RESULT_INVALID_ARGUMENT, "export buffer is missing");
    const Library* image = open_library(session, library, outcome);
    if (image == nullptr) return outcome;
    const Entry* entry = find_entry(*image, entry_key(entry_name, entry_type));
    if (entry == nullptr) return entry_not_found(entry_name, entry_type, library);
    const std::string_view completion = line_end_completion(*image, *entry);
    const std::size_t needed = given_source_size(*entry, completion) + SOURCE_UNIT_BYTES;
    if (buffer_size < 0 || static_cast<std::size_t>(buffer_size) < needed) {
        clear_buffer(buffer, buffer_size);
        return failure(RESULT_BUFFER_TOO_SMALL, "buffer of " + std::to_string(buffer_size) +
                                                    " bytes too small for " +
                                                    entry_words(entry_name, entry_type) + " (" +
                                                    std::to_string(needed) + " needed)");
    }
    // Written straight into the caller's buffer: an export is as large as
    // the source, and callers that compare it with a file ask for many.
    char* end = write_boundary_source(entry->source, buffer);
    end = write_boundary_source(completion, end);
    std::memset(end, 0, SOURCE_UNIT_BYTES);
    return success();
}

}  // namespace orcaref
