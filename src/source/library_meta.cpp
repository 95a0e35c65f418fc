/*
 * Takes a library's version and comment from a JSON document. parse_json builds the tree,
 * single_member finds the two members in its outermost object, and each one's kind is checked
 * before its text is copied. The first thing refused ends the reading, and `meta` may then be
 * partly filled.
 */
#include "source/library_meta.h"

#include "source/json_document.h"

namespace {

using Kind = JsonValue::Kind;

// The member `name` of `object`, or null; false when it is there twice.
bool single_member(const JsonValue& object, std::string_view name, const JsonValue*& member,
                   std::string& reason, std::size_t& line) {
    // The search goes on behind a match, since only that shows a second one. The pointer leads
    // into `object` and is good only as long as that lives.
    member = nullptr;
    for (const JsonValue& value : object.members) {
        if (value.name != name) continue;
        if (member != nullptr) {
            reason = "a second \"" + std::string(name) + "\" member";
            line = value.line;
            return false;
        }
        member = &value;
    }
    return true;
}

}  // namespace

bool read_library_meta(std::string_view bytes, std::string_view shown, LibraryMeta& meta,
                       std::string& error) {
    meta = {};
    JsonValue document;
    JsonError json_error;
    if (!parse_json(bytes, document, json_error))
        return refuse_file(error, shown, json_error.line, "not JSON: " + json_error.reason);
    if (document.kind != Kind::OBJECT)
        return refuse_file(error, shown, document.line,
                           std::string("not a library's data: ") + json_kind_name(document.kind) +
                               " where an object was due");
    const JsonValue* version = nullptr;
    const JsonValue* comment = nullptr;
    std::string reason;
    std::size_t line = 0;
    if (!single_member(document, "version", version, reason, line) ||
        !single_member(document, "comment", comment, reason, line))
        return refuse_file(error, shown, line, reason);
    // An absent version leaves the text empty, but a null one is refused, unlike a null comment.
    // 250 and "250" give the same text.
    if (version != nullptr) {
        if (version->kind != Kind::STRING && version->kind != Kind::NUMBER)
            return refuse_file(
                error, shown, version->line,
                std::string("a \"version\" that is ") + json_kind_name(version->kind));
        meta.version = version->text;
    }
    if (comment == nullptr || comment->kind == Kind::NUL) return true;
    if (comment->kind != Kind::STRING)
        return refuse_file(error, shown, comment->line,
                           std::string("a \"comment\" that is ") + json_kind_name(comment->kind));
    if (comment->text.find('\0') != std::string::npos)
        return refuse_file(error, shown, comment->line, "a \"comment\" that holds a NUL character");
    // An empty string counts as a comment too, so callers must ask has_comment and not whether the
    // text is empty.
    meta.has_comment = true;
    meta.comment = comment->text;
    return true;
}

bool read_library_meta_file(const char* path, PathSpelling spelling, LibraryMeta& meta,
                            std::string& error) {
    std::string bytes;
    // When the file cannot be read, the second call is skipped and `meta` keeps what it held.
    return read_whole_file(path, spelling, bytes, error) &&
           read_library_meta(bytes, path, meta, error);
}
