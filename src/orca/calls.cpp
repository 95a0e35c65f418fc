/*
 * Gives the rest of the program one set of ORCA calls that take 8-bit strings, whichever text form
 * the loaded library uses. With an 8-bit library a call goes straight through `orca`; with a wide
 * one its texts are first converted to UTF-16, then `orca_wide` is called, and what comes back
 * through callbacks is turned into narrow records. A text that cannot be converted is reported on
 * the spot and gives ORCA_TEXT_REFUSED, which later reporting passes over. Calls run on the
 * session in `loaded_orca`, so a library must be bound and, where the export needs it, a session
 * open.
 */
#include "orca/calls.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/messages.h"
#include "orca/binding.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "platform/utf.h"

namespace {

// Read afresh for each call, so a session opened later is picked up without any state here.
OrcaHandle session() { return loaded_orca.session_handle; }

// ---- texts to the library ---------------------------------------------------

// The UTF-16 forms of one call's texts. Each keeps its own slot, so the
// pointers handed out stay valid until the call is made; after the first
// text that fails, the others are not converted.
struct WideTexts {
    // A fixed array, not a growing vector: moving a short string moves its characters too, which
    // would spoil pointers already handed out. EXE_INFO_FIELDS slots are enough for
    // orca_set_exe_info, the call with the most texts.
    std::array<std::u16string, EXE_INFO_FIELDS> texts;
    std::size_t used = 0;
    bool refused = false;
};

// How a text handed to the library is spelled.
enum class Spelling { SYSTEM, NAME };

// The UTF-16 form of `text`, null for null; on failure says which text it was.
const OrcaChar16* widen(WideTexts& wide_texts, const char* what, const char* text,
                        Spelling spelling = Spelling::SYSTEM) {
    // A null text takes no slot and is no failure, so callers must look at `refused`, not at the
    // returned pointer, to tell the two apart.
    if (text == nullptr || wide_texts.refused) return nullptr;
    // at() throws if a call converts more texts than there are slots.
    std::u16string& slot = wide_texts.texts.at(wide_texts.used++);
    std::size_t bad_at = 0;
    // NAME texts are UTF-8 and SYSTEM texts are in the system's 8-bit encoding. The wrong choice
    // would garble or refuse names outside ASCII.
    const bool converted = spelling == Spelling::NAME
                               ? utf8_to_utf16(text, slot, bad_at)
                               : platform::system_to_utf16(text, slot, bad_at);
    if (converted) return slot.c_str();
    fail("%s \"%s\" cannot be converted to UTF-16 for the ORCA library\n", what, text);
    wide_texts.refused = true;
    return nullptr;
}

// ---- texts from the library -------------------------------------------------

// A text up to its terminator, or up to `capacity` units when it fills them.
template <typename Char>
std::basic_string_view<Char> bounded(const Char* text, std::size_t capacity) {
    // A null text gives an empty view, so callers that must keep null apart from empty test the
    // pointer themselves.
    if (text == nullptr) return {};
    std::size_t length = 0;
    while (length < capacity && text[length] != Char(0)) ++length;
    // The view points into the library's memory and holds only as long as that memory does.
    return {text, length};
}

// For texts that come without a size and are ended by a terminator. Fixed arrays, such as an
// entry's comment, get their real capacity instead, because they may be full and have no
// terminator.
constexpr std::size_t UNBOUNDED = static_cast<std::size_t>(-1) / 2;

// The names' form of one name the library gave; on failure says which.
bool narrow(const char* what, std::u16string_view text, std::string& out) {
    // The offset of the bad unit is required by the converter but not used; the message shows the
    // whole name in readable form.
    std::size_t bad_at = 0;
    if (utf16_to_utf8(text, out, bad_at)) return true;
    return fail("%s \"%s\" from the ORCA library cannot be converted to the system's 8-bit text\n",
                what, readable_library_text(text).c_str());
}

// ---- directory listings -----------------------------------------------------

// The library goes on sending entries after the walk has ended; they are
// passed over unseen.
struct DirectoryVisit {
    // The caller's visitor and its data travel together behind the one `user_data` pointer the
    // library hands back.
    DirVisitor visitor;
    void* user_data;
    bool ended = false;
    bool refused = false;  // a name could not be converted
};

void TARVIK_WINAPI visit_entry(OrcaDirEntry* entry, void* user_data) {
    auto& visit = *static_cast<DirectoryVisit*>(user_data);
    // Also drops records without a name, since the visitor is promised one.
    if (visit.ended || entry == nullptr || entry->entry_name == nullptr) return;
    DirEntry record;
    record.name = entry->entry_name;
    record.comment = bounded(entry->comment, sizeof entry->comment);
    record.create_time = entry->create_time;
    record.entry_size = entry->entry_size;
    record.entry_type = entry->entry_type;
    // A visitor that gives false ends the walk but does not change the listing's result. A caller
    // that must know of it keeps its own flag, as for_each_entry does with `keep_going`.
    visit.ended = !visit.visitor(record, visit.user_data);
}

void TARVIK_WINAPI visit_wide_entry(OrcaDirEntryW* entry, void* user_data) {
    auto& visit = *static_cast<DirectoryVisit*>(user_data);
    if (visit.ended || entry == nullptr || entry->entry_name == nullptr) return;
    DirEntry record;
    if (!narrow("entry name", bounded(entry->entry_name, UNBOUNDED), record.name)) {
        // An exception or error code cannot be sent back through the library's callback, so the
        // failure is noted here and orca_library_directory turns it into its result.
        visit.ended = visit.refused = true;
        return;
    }
    // Only the wide comment is set here, and only the 8-bit one in visit_entry, so readers of the
    // record have to choose by the session's text form.
    record.wide_comment = bounded(entry->comment, ORCA_TEXT_SIZE);
    record.create_time = entry->create_time;
    record.entry_size = entry->entry_size;
    record.entry_type = entry->entry_type;
    visit.ended = !visit.visitor(record, visit.user_data);
}

// ---- compiler and linker messages -------------------------------------------
// The library hands the caller's own user data back to the callback, as an
// 8-bit one does (its trace shows the same); the caller's callback waits in
// a slot for the time of the call.

OrcaCompileCallback compile_relay = nullptr;
// Kept apart from the compile slot because the two callback types differ.
OrcaLinkCallback link_relay = nullptr;

template <typename Callback>
class RelayFor {
public:
    // Saves the slot's old value before setting the new one. If a callback starts another ORCA
    // call, the inner relay puts the outer callback back when it ends, and the outer call's later
    // messages still reach it.
    RelayFor(Callback& slot, Callback callback) : slot_(slot), saved_(slot) { slot = callback; }
    ~RelayFor() { slot_ = saved_; }
    RelayFor(const RelayFor&) = delete;
    RelayFor& operator=(const RelayFor&) = delete;

private:
    Callback& slot_;
    Callback saved_;
};

void TARVIK_WINAPI relay_compile_message(OrcaCompileMessageW* message, void* user_data) {
    // A caller may pass a null callback; its messages are then dropped.
    if (message == nullptr || compile_relay == nullptr) return;
    // The two strings own the text that the narrow record points to, so the record is valid only
    // until the callback returns. A callback that wants to keep a message has to copy it.
    std::string number = readable_library_text(bounded(message->message_number, UNBOUNDED));
    std::string text = readable_library_text(bounded(message->message_text, UNBOUNDED));
    // Null pointers stay null instead of becoming empty texts, because callbacks such as
    // print_compile_message test for them.
    OrcaCompileMessage narrow_message{
        message->level, message->message_number ? number.c_str() : nullptr,
        message->message_text ? text.c_str() : nullptr, message->column, message->line};
    compile_relay(&narrow_message, user_data);
}

void TARVIK_WINAPI relay_link_message(OrcaLinkMessageW* message, void* user_data) {
    if (message == nullptr || link_relay == nullptr) return;
    std::string text = readable_library_text(bounded(message->message_text, UNBOUNDED));
    OrcaLinkMessage narrow_message{message->message_text ? text.c_str() : nullptr};
    link_relay(&narrow_message, user_data);
}

// ---- export buffers ---------------------------------------------------------

bool aligned_for_units(const void* pointer) {
    // An address is fit when it is a multiple of the alignment of a 16-bit unit, so with an
    // alignment of 2 an odd address fails.
    return reinterpret_cast<std::uintptr_t>(pointer) % alignof(OrcaChar16) == 0;
}

// The wide export writes 16-bit units; a buffer that does not start on a
// unit's boundary gets them through one that does.
std::int32_t export_wide(const OrcaChar16* library, const OrcaChar16* name, std::int32_t type,
                         char* buffer, std::int32_t buffer_size) {
    // Sizes of zero or less go straight to the library, because turning a negative size into an
    // unsigned one below would ask for an enormous buffer.
    if (aligned_for_units(buffer) || buffer_size <= 0)
        return orca_wide.library_entry_export(session(), library, name, type,
                                              reinterpret_cast<OrcaChar16*>(buffer),
                                              buffer_size);
    // The size is in bytes, the string in units. The extra unit covers an odd size: 7 bytes give 7
    // / 2 + 1 = 4 units, or 8 bytes, where 3 units would be too short for the copy back.
    std::u16string units(static_cast<std::size_t>(buffer_size) / 2 + 1, u'\0');
    std::int32_t result =
        orca_wide.library_entry_export(session(), library, name, type, units.data(), buffer_size);
    // Copied whatever the result is, so that the caller's buffer ends up the same as if the
    // library had written to it directly.
    std::memcpy(buffer, units.data(), static_cast<std::size_t>(buffer_size));
    return result;
}

// ---- entries read back -----------------------------------------------------

// A library's export may be longer than the source size it reports.
constexpr std::size_t EXPORT_ROOM = 500;

// Cannot be mistaken for an offset, since no buffer is that long.
constexpr std::size_t NO_TERMINATOR = static_cast<std::size_t>(-1);

// Gives the offset from `data`, not from `from`, so orca_entry_read_back can store it as the new
// total length.
std::size_t terminator_of_bytes(const char* data, std::size_t from, std::size_t end) {
    const void* found = std::memchr(data + from, '\0', end - from);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data)
                            : NO_TERMINATOR;
}

// Every ASCII character of UTF-16 holds a NUL byte, so a search for the byte
// would stop at each. Four units are looked at as one word, and only a word
// that holds a zero unit is looked into unit by unit. `from` lies on a
// unit's boundary.
constexpr std::uint64_t UNIT_ONES = 0x0001000100010001;
// Subtracting UNIT_ONES makes a zero unit borrow and sets its top bit, and `~four` drops units
// whose top bit was set before. For the units 0x0041, 0x0042, 0, 0x0043 only the third keeps its
// top bit. A borrow may also mark the unit above a zero one, but never in a word without a zero,
// so the test is right for the word and not for the place.
constexpr std::uint64_t UNIT_TOPS = 0x8000800080008000;

std::size_t terminator_of_units(const char* data, std::size_t from, std::size_t end) {
    std::size_t at = from;
    for (std::uint64_t four = 0; at + 8 <= end; at += 8) {
        // Copied rather than read through a cast pointer, since the address need not fit an 8-byte
        // word.
        std::memcpy(&four, data + at, 8);
        if (((four - UNIT_ONES) & ~four & UNIT_TOPS) != 0) break;
    }
    // Finds the exact unit in the word that stopped the first loop, and also goes through a tail
    // of fewer than 8 bytes. A last odd byte is not looked at, as it cannot hold a unit.
    for (std::uint16_t unit = 1; at + 2 <= end; at += 2) {
        std::memcpy(&unit, data + at, 2);
        if (unit == 0) return at;
    }
    return NO_TERMINATOR;
}

// Asks the session for its error text, empty when the library wrote none. The buffers start
// zeroed, so an untouched one reads as empty.
std::string library_error_text() {
    if (session_is_wide()) {
        OrcaChar16 text[ORCA_TEXT_SIZE] = {};
        // The wide form is given its size in units, not bytes; sizeof would claim twice the room
        // there is.
        orca_wide.session_get_error(session(), text, ORCA_TEXT_SIZE);
        text[ORCA_TEXT_SIZE - 1] = u'\0';
        return readable_library_text(text);
    }
    char text[ORCA_TEXT_SIZE] = {};
    orca.session_get_error(session(), text, sizeof text);
    text[sizeof text - 1] = '\0';  // a library that fills the buffer to the brim
    return text;
}

}  // namespace

// Success is ORCA_OK alone. A failure is reported here, so a caller need only stop.
bool orca_succeeded(std::int32_t result) {
    if (result == ORCA_OK) return true;
    report_orca_failure(result);
    return false;
}

void report_orca_failure(std::int32_t result) {
    // widen or narrow has already said which text failed; asking the library as well would add an
    // unrelated message.
    if (result == ORCA_TEXT_REFUSED) return;
    // This code comes from orca_entry_read_back after a call that the library itself counts as a
    // success, so the library has no error text for it.
    if (result == ORCA_TEXT_CUT) {
        fail("the ORCA library's export text has no end within its buffer\n");
        return;
    }
    // The library's text is printed through "%s" and not as the format, since it may hold percent
    // signs.
    std::string text = library_error_text();
    if (text.empty())
        fail("unknown error %i\n", static_cast<int>(result));
    else
        fail("%s\n", text.c_str());
}

// Brings a name from the script's encoding into the one the entry calls expect: UTF-8 for a wide
// library, unchanged for an 8-bit one. If the conversion fails, the text is given back as it was.
std::string entry_name_from_script(const std::string& text) {
    if (!session_is_wide()) return text;
    std::string converted;
    return platform::system_to_utf8(text, converted) ? converted : text;
}

// The way back from entry_name_from_script, for messages only: characters the system's encoding
// lacks come out as <U+XXXX>, so the result must not be used to look up an entry.
std::string shown_name(const std::string& name) {
    return session_is_wide() ? readable_utf8(name) : name;
}

std::string readable_utf8(std::string_view text) {
    std::u16string units;
    std::size_t bad_at = 0;
    // Text that is not valid UTF-8 is given back unchanged rather than lost, so a message can
    // still show it.
    return utf8_to_utf16(text, units, bad_at) ? readable_library_text(units) : std::string(text);
}

std::string readable_library_text(std::u16string_view text) {
    std::string out;
    std::size_t bad_at = 0;
    // The common case: the whole text converts at once. Only when it does not is it redone
    // character by character, so one bad character costs only itself.
    if (platform::utf16_to_system(text, out, bad_at)) return out;
    // The failed attempt may have left part of the text in `out`.
    out.clear();
    std::string piece;
    for (std::size_t i = 0; i < text.size();) {
        // A high surrogate followed by a low one is a single character and must be converted as a
        // pair. A surrogate on its own is treated as one unit and comes out as its own number,
        // such as <U+D83D>.
        bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF &&
                    text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        std::size_t length = pair ? 2 : 1;
        if (platform::utf16_to_system(text.substr(i, length), piece, bad_at)) {
            out += piece;
        } else {
            // For the pair D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, shown as
            // <U+1F600>.
            char32_t code = pair ? 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) +
                                       (char32_t(text[i + 1]) - 0xDC00)
                                 : char32_t(text[i]);
            // The longest form, <U+10FFFF>, takes 10 characters and the terminator.
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "<U+%04X>", static_cast<unsigned>(code));
            out += escaped;
        }
        i += length;
    }
    return out;
}

// Shows the pattern of the wrappers below: an 8-bit session passes the pointers on untouched; a
// wide one converts every text first and checks `refused` once, so the library is never called
// with some of its texts missing.
std::int32_t orca_library_create(const char* library, const char* comment) {
    if (!session_is_wide()) return orca.library_create(session(), library, comment);
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    const OrcaChar16* w_comment = widen(w, "comment", comment);
    if (w.refused) return ORCA_TEXT_REFUSED;
    return orca_wide.library_create(session(), w_library, w_comment);
}

std::int32_t orca_set_current_application(const char* library, const char* name) {
    if (!session_is_wide()) return orca.session_set_current_appl(session(), library, name);
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    // Unlike the names in the entry calls, the application's name is read in the system's
    // encoding, so it should not go through entry_name_from_script first.
    const OrcaChar16* w_name = widen(w, "application", name);
    if (w.refused) return ORCA_TEXT_REFUSED;
    return orca_wide.session_set_current_appl(session(), w_library, w_name);
}

std::int32_t orca_set_library_list(const std::vector<std::string>& libraries) {
    const auto count = static_cast<std::int32_t>(libraries.size());
    if (!session_is_wide()) {
        std::vector<const char*> paths;
        paths.reserve(libraries.size());
        for (const std::string& library : libraries) paths.push_back(library.c_str());
        return orca.session_set_library_list(session(), paths.data(), count);
    }
    // Sized in full before any pointer is taken: growing the vector later could move short strings
    // and leave `paths` pointing at freed memory.
    std::vector<std::u16string> texts(libraries.size());
    std::vector<const OrcaChar16*> paths;
    paths.reserve(libraries.size());
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        // A fresh WideTexts for each library, because the list may be longer than its fixed number
        // of slots. The text is then copied to `texts`, which lasts until the call.
        WideTexts w;
        const OrcaChar16* converted = widen(w, "library", libraries[i].c_str());
        if (w.refused) return ORCA_TEXT_REFUSED;
        texts[i] = converted;
        paths.push_back(texts[i].c_str());
    }
    return orca_wide.session_set_library_list(session(), paths.data(), count);
}

std::int32_t orca_library_directory(const char* library, DirVisitor visitor, void* user_data) {
    // Lives on this stack frame, which is enough because the library sends the entries during the
    // call.
    DirectoryVisit visit{visitor, user_data};
    if (!session_is_wide()) {
        // The call needs a buffer for a comment; what is written to it is not passed on.
        char comment[ORCA_TEXT_SIZE] = {};
        return orca.library_directory(session(), library, comment, ORCA_TEXT_SIZE, visit_entry,
                                      &visit);
    }
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    if (w.refused) return ORCA_TEXT_REFUSED;
    OrcaChar16 comment[ORCA_TEXT_SIZE] = {};
    std::int32_t result = orca_wide.library_directory(session(), w_library, comment,
                                                      ORCA_TEXT_SIZE, visit_wide_entry, &visit);
    // A refused name turns a successful listing into a failure, though earlier entries have
    // already been visited. If the library itself failed, its own code is kept so that its error
    // gets reported.
    return result == ORCA_OK && visit.refused ? ORCA_TEXT_REFUSED : result;
}

// Both library paths are in the system's encoding, while the entry's name is in the names' form,
// UTF-8 for a wide library.
std::int32_t orca_entry_copy(const char* source_library, const char* destination_library,
                             const char* entry_name, std::int32_t entry_type) {
    if (!session_is_wide())
        return orca.library_entry_copy(session(), source_library, destination_library,
                                       entry_name, entry_type);
    WideTexts w;
    const OrcaChar16* w_source = widen(w, "library", source_library);
    const OrcaChar16* w_destination = widen(w, "library", destination_library);
    const OrcaChar16* w_name = widen(w, "entry name", entry_name, Spelling::NAME);
    if (w.refused) return ORCA_TEXT_REFUSED;
    return orca_wide.library_entry_copy(session(), w_source, w_destination, w_name, entry_type);
}

// Deletes the entry of this name and type; a refused text returns before the library is called, so
// nothing is deleted then.
std::int32_t orca_entry_delete(const char* library, const char* entry_name,
                               std::int32_t entry_type) {
    if (!session_is_wide())
        return orca.library_entry_delete(session(), library, entry_name, entry_type);
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    const OrcaChar16* w_name = widen(w, "entry name", entry_name, Spelling::NAME);
    if (w.refused) return ORCA_TEXT_REFUSED;
    return orca_wide.library_entry_delete(session(), w_library, w_name, entry_type);
}

std::int32_t orca_entry_information(const char* library, const char* entry_name,
                                    std::int32_t entry_type, EntryInfo* info) {
    if (!session_is_wide()) {
        // Zeroed first, since the fields are copied to `info` even when the call fails; the result
        // has to be checked before they are used.
        OrcaEntryInfo record{};
        std::int32_t result =
            orca.library_entry_information(session(), library, entry_name, entry_type, &record);
        info->comment = bounded(record.comment, sizeof record.comment);
        info->create_time = record.create_time;
        info->object_size = record.object_size;
        info->source_size = record.source_size;
        return result;
    }
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    const OrcaChar16* w_name = widen(w, "entry name", entry_name, Spelling::NAME);
    // Leaves `info` as it was, unlike a failure of the library.
    if (w.refused) return ORCA_TEXT_REFUSED;
    OrcaEntryInfoW record{};
    std::int32_t result =
        orca_wide.library_entry_information(session(), w_library, w_name, entry_type, &record);
    // Fills `wide_comment` and leaves `comment` alone; the 8-bit branch does the opposite.
    info->wide_comment = bounded(record.comment, ORCA_TEXT_SIZE);
    info->create_time = record.create_time;
    info->object_size = record.object_size;
    info->source_size = record.source_size;
    return result;
}

// `buffer_size` counts bytes in both text forms, and a wide library fills the buffer with UTF-16.
// It need not be aligned, as export_wide takes care of that.
std::int32_t orca_entry_export(const char* library, const char* entry_name,
                               std::int32_t entry_type, char* buffer, std::int32_t buffer_size) {
    if (!session_is_wide())
        return orca.library_entry_export(session(), library, entry_name, entry_type, buffer,
                                         buffer_size);
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    const OrcaChar16* w_name = widen(w, "entry name", entry_name, Spelling::NAME);
    if (w.refused) return ORCA_TEXT_REFUSED;
    return export_wide(w_library, w_name, entry_type, buffer, buffer_size);
}

// Appends one entry's exported text to `exported` and moves `length` to its terminator, so the
// next read overwrites that terminator and the texts join up. On failure `length` stays put, and
// the texts read before remain usable.
std::int32_t orca_entry_read_back(const char* library, const char* entry_name,
                                  std::int32_t entry_type, std::size_t expected_size,
                                  ExportRoom room, ExportedText& exported) {
    const std::size_t unit = session_is_wide() ? 2 : 1;
    // The spare room is EXPORT_ROOM bytes or EXPORT_ROOM units, as the caller asks. With an
    // expected size of 1200 and a wide library, that gives 1700 or 2200 bytes; for an 8-bit
    // library both give 1700.
    const std::size_t room_bytes = room == ExportRoom::BYTES ? EXPORT_ROOM : EXPORT_ROOM * unit;
    // Capped because the export takes its size as a signed 32-bit number.
    const std::size_t size =
        std::min<std::size_t>(expected_size + room_bytes, static_cast<std::size_t>(INT32_MAX));
    const std::size_t start = exported.length;
    // Zeroed, so that a part the library leaves unwritten reads as zeros.
    if (start == 0) {
        exported.bytes.assign(size, '\0');
    } else {
        // Cut back first, since resize zeroes only the bytes it adds: without this, leftovers
        // beyond `length` from an earlier read would survive and could be taken for text.
        exported.bytes.resize(start);
        exported.bytes.resize(start + size, '\0');
    }
    // Taken after the resizing, which may move the bytes.
    char* buffer = exported.bytes.data();
    const std::int32_t result = orca_entry_export(library, entry_name, entry_type, buffer + start,
                                                  static_cast<std::int32_t>(size));
    if (result != ORCA_OK) return result;
    // The library gives no length, so the text's end is found by its terminator. The search stays
    // within this read's part, and finding none means the text did not fit.
    const std::size_t end = unit == 1 ? terminator_of_bytes(buffer, start, start + size)
                                      : terminator_of_units(buffer, start, start + size);
    if (end == NO_TERMINATOR) return ORCA_TEXT_CUT;
    // An offset from the start of all the bytes, without the terminator.
    exported.length = end;
    return ORCA_OK;
}

// `source_length` is in bytes for both text forms, and `source` must already be in the library's
// own form: it is passed on without conversion, unlike the other texts.
std::int32_t orca_compile_import(const char* library, const char* entry_name,
                                 std::int32_t entry_type, const char* comment,
                                 const char* source, std::int32_t source_length,
                                 OrcaCompileCallback callback, void* user_data) {
    if (!session_is_wide())
        return orca.compile_entry_import(session(), library, entry_name, entry_type, comment,
                                         source, source_length, callback, user_data);
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    const OrcaChar16* w_name = widen(w, "entry name", entry_name, Spelling::NAME);
    // The comment is taken as UTF-8 here, whereas orca_library_create takes its comment in the
    // system's encoding.
    const OrcaChar16* w_comment = widen(w, "comment", comment, Spelling::NAME);
    if (w.refused) return ORCA_TEXT_REFUSED;
    // The library reads 16-bit units: a source off their boundary is copied.
    std::u16string aligned;
    const auto* units = reinterpret_cast<const OrcaChar16*>(source);
    if (!aligned_for_units(source) && source != nullptr && source_length > 0) {
        // Half the bytes plus one unit: 6 bytes of source give 3 units and a zero after them, and
        // 7 bytes still fit in the 4 units.
        aligned.assign(static_cast<std::size_t>(source_length) / 2 + 1, u'\0');
        std::memcpy(aligned.data(), source, static_cast<std::size_t>(source_length));
        units = aligned.c_str();
    }
    // Needs a name: an unnamed relay would be destroyed at the end of this line and take the
    // callback out of the slot before the call.
    RelayFor relay(compile_relay, callback);
    return orca_wide.compile_entry_import(session(), w_library, w_name, entry_type, w_comment,
                                          units, source_length, relay_compile_message,
                                          user_data);
}

// Messages reach `callback` during the call and in narrow form for either library, with
// `user_data` handed through unchanged.
std::int32_t orca_compile_regenerate(const char* library, const char* entry_name,
                                     std::int32_t entry_type, OrcaCompileCallback callback,
                                     void* user_data) {
    if (!session_is_wide())
        return orca.compile_entry_regenerate(session(), library, entry_name, entry_type,
                                             callback, user_data);
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    const OrcaChar16* w_name = widen(w, "entry name", entry_name, Spelling::NAME);
    if (w.refused) return ORCA_TEXT_REFUSED;
    RelayFor relay(compile_relay, callback);
    return orca_wide.compile_entry_regenerate(session(), w_library, w_name, entry_type,
                                              relay_compile_message, user_data);
}

// Takes no texts, so it cannot be refused; only the messages need their form changed.
std::int32_t orca_application_rebuild(std::int32_t rebuild_type, OrcaCompileCallback callback,
                                      void* user_data) {
    if (!session_is_wide())
        return orca.application_rebuild(session(), rebuild_type, callback, user_data);
    RelayFor relay(compile_relay, callback);
    return orca_wide.application_rebuild(session(), rebuild_type, relay_compile_message,
                                         user_data);
}

std::int32_t orca_dynamic_library_create(const char* library, const char* pbr_file,
                                         std::int32_t flags) {
    if (!session_is_wide()) return orca.dynamic_library_create(session(), library, pbr_file, flags);
    WideTexts w;
    const OrcaChar16* w_library = widen(w, "library", library);
    const OrcaChar16* w_pbr = widen(w, "PBR file", pbr_file);
    if (w.refused) return ORCA_TEXT_REFUSED;
    // The wide form has one more parameter than the 8-bit one; it is passed as null.
    return orca_wide.dynamic_library_create(session(), w_library, w_pbr, flags, nullptr);
}

// A null icon or PBR file stays null on its way to the library. `library_flags` is passed on
// unread, with `library_count` as its length.
std::int32_t orca_executable_create(const char* executable, const char* icon,
                                    const char* pbr_file, OrcaLinkCallback callback,
                                    void* user_data, const std::int32_t* library_flags,
                                    std::int32_t library_count, std::int32_t flags) {
    if (!session_is_wide())
        return orca.executable_create(session(), executable, icon, pbr_file, callback, user_data,
                                      library_flags, library_count, flags);
    WideTexts w;
    const OrcaChar16* w_executable = widen(w, "executable", executable);
    const OrcaChar16* w_icon = widen(w, "icon", icon);
    const OrcaChar16* w_pbr = widen(w, "PBR file", pbr_file);
    if (w.refused) return ORCA_TEXT_REFUSED;
    // Uses the link slot, so a compile callback that is waiting in its own slot is not disturbed.
    RelayFor relay(link_relay, callback);
    return orca_wide.executable_create(session(), w_executable, w_icon, w_pbr,
                                       relay_link_message, user_data, library_flags,
                                       library_count, flags, nullptr);
}

std::int32_t orca_set_exe_info(const ExeInfo* info) {
    if (!session_is_wide()) return orca.set_exe_info(session(), info);
    // The order matters three times: the same index picks the field here, its name for the message
    // in EXE_INFO_PROPERTY_NAMES, and its place in ExeInfoW below.
    const std::array<const char*, EXE_INFO_FIELDS> texts = {
        info->company_name,    info->product_name,        info->description,
        info->copyright,       info->file_version,        info->file_version_num,
        info->product_version, info->product_version_num, info->manifest_info};
    WideTexts w;
    // Fields that are null in `info` stay null here and take no slot, so the texts never outnumber
    // the slots.
    std::array<const OrcaChar16*, EXE_INFO_FIELDS> units{};
    for (std::size_t i = 0; i < texts.size(); ++i)
        units[i] = widen(w, EXE_INFO_PROPERTY_NAMES[i], texts[i]);
    if (w.refused) return ORCA_TEXT_REFUSED;
    // The pointers lead into `w`, which therefore has to outlive the call.
    ExeInfoW record{units[0], units[1], units[2], units[3], units[4],
                    units[5], units[6], units[7], units[8]};
    return orca_wide.set_exe_info(session(), &record);
}
