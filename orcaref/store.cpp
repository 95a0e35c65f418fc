/*
 * Keeps a library as a log file with an image of it in memory. After a 16-byte header the file
 * holds framed records; append_record adds one and applies it through the same apply_record that
 * replay uses when reading. refresh_library compares the file's stamp with the image's and lets
 * reload read either the new tail or everything. `valid_end` is the end of the last intact record
 * and `live_bytes` the size of the records a rewrite would keep; once more than that is dead,
 * compact_library writes a fresh file under a new generation.
 */
#include "store.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "generation.h"
#include "paths.h"
#include "results.h"
#include "text.h"

namespace orcaref {
namespace {

// There is no terminating zero, so its length has to come from sizeof, here 8.
constexpr char MAGIC[8] = {'O', 'R', 'C', 'A', 'R', 'E', 'F', '1'};
constexpr std::uint64_t HEADER_SIZE = 16;     // magic, generation
constexpr std::uint64_t RECORD_OVERHEAD = 8;  // payload length, checksum
// Below this a file is never worth rewriting, however much of it is dead.
constexpr std::uint64_t COMPACT_MIN_BYTES = 64 * 1024;

// These numbers are stored in files, so changing one would make existing libraries unreadable. 0
// is no kind, so a default Record does not pass for a real one.
enum RecordKind : unsigned {
    PUT_ENTRY = 1,
    DELETE_ENTRY = 2,
    SET_COMPILED = 3,
    SET_COMMENT = 4,
};

// One log record decoded. A deletion uses only name and type, a compiled-flag
// change adds `compiled`, a library comment only `comment`.
struct Record {
    unsigned kind = 0;
    Entry entry;
};

struct FileCloser {
    // The result of fclose is lost here, so the writers release the pointer and close the file
    // themselves.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr open_file(const std::string& path, const char* mode) {
    return FilePtr(std::fopen(path.c_str(), mode));
}

// ---- checksum ---------------------------------------------------------------

// CRC-32 (the polynomial of zip), eight bytes a step through eight tables
// (slicing-by-8): a process checks every record of a library the first time
// it reads the library, and every record it writes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
    CrcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            // The polynomial is in its bit-reversed form, which goes with shifting to the right.
            value = (value & 1) ? (0xEDB88320u ^ (value >> 1)) : (value >> 1);
        }
        tables[0][i] = value;
    }
    // tables[n][i]: the CRC of byte i followed by n zero bytes.
    for (std::size_t n = 1; n < tables.size(); ++n) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = tables[n - 1][i];
            // Pushes one more zero byte through the CRC of the table before.
            tables[n][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

std::uint32_t crc32(std::string_view data) {
    static constexpr CrcTables TABLES = make_crc_tables();
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i]));
    };
    // Four bytes read as a little-endian number, whatever the machine's order.
    const auto word = [&](std::size_t i) {
        return byte(i) | (byte(i + 1) << 8) | (byte(i + 2) << 16) | (byte(i + 3) << 24);
    };
    const auto& t = TABLES;
    std::uint32_t crc = 0xFFFFFFFFu;
    std::size_t at = 0;
    // `at` does not pass the size, so the subtraction cannot wrap. For 19 bytes this loop takes
    // two steps and leaves 3 for the loop below.
    for (; data.size() - at >= 8; at += 8) {
        // The running CRC mixes into the first four bytes alone; the next four enter as they are.
        const std::uint32_t low = crc ^ word(at);
        const std::uint32_t high = word(at + 4);
        // Each byte uses the table for the number of bytes behind it in the block: the first has
        // seven behind it and uses t[7], the last has none and uses t[0].
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; at < data.size(); ++at) crc = t[0][(crc ^ byte(at)) & 0xFF] ^ (crc >> 8);
    // Empty data skips both loops and gives 0.
    return crc ^ 0xFFFFFFFFu;
}

// ---- encoding (little-endian, fixed widths) ----------------------------------

void put_u8(std::string& out, unsigned value) { out += static_cast<char>(value & 0xFF); }

// Lowest byte first: 0x01020304 is written as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) put_u8(out, (value >> shift) & 0xFF);
}

void put_u64(std::string& out, std::uint64_t value) {
    put_u32(out, static_cast<std::uint32_t>(value));
    put_u32(out, static_cast<std::uint32_t>(value >> 32));
}

// The length goes ahead and no terminator follows, so a text may contain zero bytes. "ab" takes
// six bytes: 02 00 00 00 and the two letters.
void put_text(std::string& out, std::string_view text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// decode_payload must read the same fields in the same order, and entry_record_size and
// comment_record_size count these widths. A change here has to be made in all of them.
std::string encode_payload(const Record& record) {
    const Entry& entry = record.entry;
    std::string out;
    put_u8(out, record.kind);
    switch (record.kind) {
        case PUT_ENTRY:
            put_u8(out, static_cast<unsigned>(entry.type));
            put_u8(out, entry.compiled ? 1 : 0);
            put_u32(out, static_cast<std::uint32_t>(entry.create_time));
            put_text(out, entry.name);
            put_text(out, entry.comment);
            put_text(out, entry.source);
            break;
        case DELETE_ENTRY:
            put_u8(out, static_cast<unsigned>(entry.type));
            put_text(out, entry.name);
            break;
        case SET_COMPILED:
            put_u8(out, static_cast<unsigned>(entry.type));
            put_u8(out, entry.compiled ? 1 : 0);
            put_text(out, entry.name);
            break;
        // SET_COMMENT is the one remaining kind that the callers pass.
        default:
            put_text(out, entry.comment);
            break;
    }
    return out;
}

// A record is its payload length, the checksum of the payload and the payload. An empty comment
// has a payload of 1 + 4 = 5 bytes and so takes 13 in the file.
std::string frame_record(const Record& record) {
    const std::string payload = encode_payload(record);
    std::string framed;
    framed.reserve(RECORD_OVERHEAD + payload.size());
    put_u32(framed, static_cast<std::uint32_t>(payload.size()));
    put_u32(framed, crc32(payload));
    framed += payload;
    return framed;
}

std::string header_bytes(std::uint64_t generation) {
    std::string header(MAGIC, sizeof MAGIC);
    put_u64(header, generation);
    return header;
}

// ---- decoding ------------------------------------------------------------------

struct Reader {
    std::string_view data;
    // Stays at or below data.size(), which keeps the subtractions in the readers from wrapping.
    std::size_t position = 0;
    // Goes from true to false and not back, so a decoder can read all its fields and test once at
    // the end.
    bool ok = true;
};

std::uint64_t read_le(Reader& reader, int bytes) {
    // Too few bytes left: the position stays where it is and 0 is returned, so callers must look
    // at `ok`.
    if (reader.data.size() - reader.position < static_cast<std::size_t>(bytes)) {
        reader.ok = false;
        return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned char>(reader.data[reader.position + i]);
        value |= static_cast<std::uint64_t>(byte) << (8 * i);
    }
    reader.position += static_cast<std::size_t>(bytes);
    return value;
}

std::string read_text(Reader& reader) {
    const std::uint64_t length = read_le(reader, 4);
    // The length is compared with what is left before it is used, so a damaged one cannot reach
    // past the data.
    if (!reader.ok || reader.data.size() - reader.position < length) {
        reader.ok = false;
        return {};
    }
    std::string text(reader.data.substr(reader.position, length));
    reader.position += length;
    return text;
}

int read_type(Reader& reader) {
    const auto type = static_cast<int>(read_le(reader, 1));
    // The byte is read unsigned, so only the upper bound needs a check.
    if (type > BINARY_PART_TYPE) reader.ok = false;
    return type;
}

bool decode_payload(std::string_view payload, Record& record) {
    Reader reader{payload};
    record.kind = static_cast<unsigned>(read_le(reader, 1));
    Entry& entry = record.entry;
    switch (record.kind) {
        case PUT_ENTRY:
            entry.type = read_type(reader);
            entry.compiled = read_le(reader, 1) != 0;
            entry.create_time = static_cast<std::int32_t>(read_le(reader, 4));
            entry.name = read_text(reader);
            entry.comment = read_text(reader);
            entry.source = read_text(reader);
            break;
        case DELETE_ENTRY:
            entry.type = read_type(reader);
            entry.name = read_text(reader);
            break;
        case SET_COMPILED:
            entry.type = read_type(reader);
            entry.compiled = read_le(reader, 1) != 0;
            entry.name = read_text(reader);
            break;
        case SET_COMMENT:
            entry.comment = read_text(reader);
            break;
        default:
            // An unknown kind counts as damage, and replay ends the log there.
            return false;
    }
    // Every byte must be used: leftovers mean that the payload does not have the layout of its
    // kind.
    return reader.ok && reader.position == payload.size();
}

// ---- the image ---------------------------------------------------------------

std::uint64_t entry_record_size(const Entry& entry) {
    // 7 is kind, type, compiled flag and time (1 + 1 + 1 + 4), 12 the three text lengths. Name
    // "w_main", no comment and 100 bytes of source make 8 + 7 + 12 + 6 + 0 + 100 = 133.
    return RECORD_OVERHEAD + 7 + 12 + entry.name.size() + entry.comment.size() +
           entry.source.size();
}

std::uint64_t comment_record_size(const std::string& comment) {
    return RECORD_OVERHEAD + 1 + 4 + comment.size();
}

// Resets the image but keeps the path and its watch, which belong to the file's name rather than
// its contents; without them the path would be watched a second time. Pointers to entries end
// here.
void forget_contents(Library& library) {
    Library empty;
    empty.path = std::move(library.path);
    empty.watch = library.watch;
    empty.watch_asked = library.watch_asked;
    library = std::move(empty);
}

void apply_put(Library& library, Entry entry) {
    // This size is not stored in the file, so it is worked out on each put, whether the entry
    // comes from a caller or from replay.
    entry.boundary_size = boundary_source_size(entry.source);
    // The new size is added before the old one is taken off, so the unsigned sum cannot dip below
    // zero.
    library.live_bytes += entry_record_size(entry);
    EntryKey key = entry_key(entry.name, entry.type);
    const auto position = library.entries.find(key);
    if (position == library.entries.end()) {
        library.entries.emplace(std::move(key), std::move(entry));
        return;
    }
    library.live_bytes -= entry_record_size(position->second);
    // Replaces the entry in place, so pointers to it stay valid and its name takes the spelling of
    // the latest put.
    position->second = std::move(entry);
}

void apply_delete(Library& library, const EntryKey& key) {
    const auto position = library.entries.find(key);
    // Deleting what is not there is no error; the record then simply counts as dead bytes.
    if (position == library.entries.end()) return;
    library.live_bytes -= entry_record_size(position->second);
    library.entries.erase(position);
}

// By value: a record read from the file moves its source into the image.
void apply_record(Library& library, Record record) {
    Entry& entry = record.entry;
    switch (record.kind) {
        case PUT_ENTRY:
            apply_put(library, std::move(entry));
            break;
        case DELETE_ENTRY:
            apply_delete(library, entry_key(entry.name, entry.type));
            break;
        case SET_COMPILED: {
            const auto position = library.entries.find(entry_key(entry.name, entry.type));
            // The flag takes one byte either way, so `live_bytes` stays as it is. The older put
            // record keeps its old flag in the file, and the order of the log decides.
            if (position != library.entries.end()) position->second.compiled = entry.compiled;
            break;
        }
        default:
            // The old comment's size must already be in `live_bytes`, which is why reload starts
            // the sum with an empty comment.
            library.live_bytes -= comment_record_size(library.comment);
            library.comment = entry.comment;
            library.live_bytes += comment_record_size(library.comment);
            break;
    }
}

// Applies the intact records of `bytes` (read from file offset `offset`); the
// first short or damaged record ends the log, since a writer killed mid-append
// leaves exactly that.
void replay(Library& library, std::string_view bytes, std::uint64_t offset) {
    Reader reader{bytes};
    while (reader.ok) {
        const std::uint64_t length = read_le(reader, 4);
        const auto checksum = static_cast<std::uint32_t>(read_le(reader, 4));
        if (!reader.ok || bytes.size() - reader.position < length) break;
        const std::string_view payload = bytes.substr(reader.position, length);
        Record record;
        // The checksum comes first, so damaged bytes are not decoded. A record is applied only
        // when both tests pass.
        if (crc32(payload) != checksum || !decode_payload(payload, record)) break;
        apply_record(library, std::move(record));
        reader.position += length;
        // Moves after each applied record, so it always lies on a record boundary.
        library.valid_end = offset + reader.position;
    }
}

// ---- file access -------------------------------------------------------------

bool read_stamp(const std::string& path, FileStamp& stamp) {
    return platform::regular_file_stamp(path.c_str(), stamp);
}

bool read_generation(std::FILE* file, std::uint64_t& generation) {
    char header[HEADER_SIZE];
    // A file shorter than the 16-byte header is no library.
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return false;
    if (std::memcmp(header, MAGIC, sizeof MAGIC) != 0) return false;
    Reader reader{std::string_view(header + sizeof MAGIC, 8)};
    generation = read_le(reader, 8);
    return true;
}

bool read_range(std::FILE* file, std::uint64_t from, std::uint64_t to, std::string& bytes) {
    if (std::fseek(file, static_cast<long>(from), SEEK_SET) != 0) return false;
    bytes.resize(static_cast<std::size_t>(to - from));
    // Cut to what was really read: a file that has shrunk since its stamp gives a short tail, and
    // replay copes with that.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    return true;
}

// What the C library's last failing file call gave as its reason.
std::error_code last_file_error() { return std::error_code(errno, std::generic_category()); }

bool write_new_file(const std::string& path, const std::string& bytes, std::error_code& error) {
    // Cleared so that a reason left by some earlier call is not taken for this one's.
    errno = 0;
    FilePtr file = open_file(path, "wb");
    if (!file) {
        error = last_file_error();
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (!written) error = last_file_error();
    // Closing flushes buffered bytes, so a full disk may show only here. release() keeps the
    // deleter from closing the file twice.
    const bool closed = std::fclose(file.release()) == 0;
    // A failed write has already given its reason, which a failed close must not replace.
    if (written && !closed) error = last_file_error();
    return closed && written;
}

// Unbuffered, so the record reaches the file in one write and a concurrent
// reader sees it whole or not at all.
bool append_bytes(const std::string& path, const std::string& bytes) {
    // Append mode puts each write at the end the file has at that moment, even if another process
    // has added to it since.
    FilePtr file = open_file(path, "ab");
    if (!file) return false;
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // fclose stands first, so the file is closed even when the write failed.
    return std::fclose(file.release()) == 0 && written;
}

std::uint64_t new_generation() {
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    std::random_device device;
    const std::uint64_t noise = (static_cast<std::uint64_t>(device()) << 32) | device();
    // Clock and random bits are mixed so that two files made in the same instant are still told
    // apart by their generation.
    return static_cast<std::uint64_t>(now) ^ noise;
}

// Its image stays empty for as long as the file is as it was seen.
void take_as_foreign(Library& library, const FileStamp& stamp) {
    library.foreign = true;
    library.stamp = stamp;
    // Equal to the file size, so refresh_library finds the image current and does not open the
    // file again until its stamp changes.
    library.valid_end = stamp.size;
    library.loaded = true;
}

// The stamp was taken before the file is opened, and reading stops at its size. Bytes added in
// between are left for the next refresh, which sees another stamp.
std::int32_t reload(Library& library, const FileStamp& stamp) {
    FilePtr file = open_file(library.path, "rb");
    if (!file) {
        forget_contents(library);
        return RESULT_NO_LIBRARY;
    }
    std::uint64_t generation = 0;
    // Without the header, a name ending in .pbd or .dll is taken as foreign with an empty image;
    // any other name gives -8.
    if (!read_generation(file.get(), generation)) {
        forget_contents(library);
        if (!names_dynamic_library(library.path)) return RESULT_NOT_A_LIBRARY;
        take_as_foreign(library, stamp);
        return RESULT_OK;
    }
    // The same file, same generation and no shrinking: it only grew, so only
    // the new records need reading.
    const bool appended_only = library.loaded && stamp.identity == library.stamp.identity &&
                               generation == library.generation &&
                               stamp.size >= library.valid_end;
    // Anything else may have different records at the old offsets, so the image starts over right
    // behind the header, counting one empty comment of 13 bytes as live.
    if (!appended_only) {
        forget_contents(library);
        library.generation = generation;
        library.valid_end = HEADER_SIZE;
        library.live_bytes = comment_record_size({});
    }
    std::string tail;
    if (!read_range(file.get(), library.valid_end, stamp.size, tail)) {
        forget_contents(library);
        return RESULT_NO_LIBRARY;
    }
    // The offset is passed by value, so it stays fixed while replay moves `valid_end`.
    replay(library, tail, library.valid_end);
    library.stamp = stamp;
    library.loaded = true;
    return RESULT_OK;
}

bool drop_torn_tail(Library& library) {
    // Records appended behind a torn one would not be reached, since replay stops there. With a
    // file of 500 bytes and a valid end of 460, the last 40 are cut off first.
    if (library.stamp.size <= library.valid_end) return true;
    std::error_code error;
    std::filesystem::resize_file(std::filesystem::path(library.path), library.valid_end, error);
    return !error;
}

bool worth_compacting(const Library& library) {
    const std::uint64_t used = library.valid_end - HEADER_SIZE;
    // The test keeps the unsigned difference from wrapping. With a valid end of 100016 and 40000
    // live bytes, 100000 are used and 60000 dead: the file is rewritten. With 50000 live and 50000
    // dead it is not.
    const std::uint64_t dead = used > library.live_bytes ? used - library.live_bytes : 0;
    return library.valid_end >= COMPACT_MIN_BYTES && dead > library.live_bytes;
}

// Called right after this process wrote the file, before its stamp is
// read: the system's reports of that write are taken in now, so the next
// call does not look at the file again for a change of our own. A change
// by another process after this moment is reported anew; one made in the
// moment between is in the stamp read next.
void take_own_change(Library& library) {
    if (library.watch < 0) return;
    platform::collect_file_changes();
    library.changes_seen = platform::file_changes(library.watch);
}

// Expects an image that was refreshed before, since the torn tail is judged by its stamp. The file
// is written first and the image changed after it, so a failed write leaves the entries in memory
// as they were.
std::int32_t append_record(Library& library, const Record& record) {
    // Foreign is tested first, so such a file is not even shortened.
    if (library.foreign || !drop_torn_tail(library)) return RESULT_WRITE_FAILED;
    const std::string framed = frame_record(record);
    if (!append_bytes(library.path, framed)) {
        library.loaded = false;  // whatever reached the file is read back next time
        return RESULT_WRITE_FAILED;
    }
    apply_record(library, record);
    // Must come before the size comparison below, which expects the file to end exactly behind
    // this record.
    library.valid_end += framed.size();
    take_own_change(library);
    FileStamp stamp;
    // Anything but our own record at the end means another writer was there:
    // read the file again rather than trust the image.
    if (read_stamp(library.path, stamp) && stamp.size == library.valid_end) {
        library.stamp = stamp;
    } else {
        // The record was written, so the call still succeeds; the next open reads the file again.
        library.loaded = false;
    }
    // The result is not needed: if the rewrite fails, the log just appended stays in place and is
    // complete.
    if (library.loaded && worth_compacting(library)) compact_library(library);
    return RESULT_OK;
}

Record record_of(unsigned kind, const EntryKey& key, const Library& library) {
    Record record;
    record.kind = kind;
    const Entry* entry = find_entry(library, key);
    // The key holds the folded name, so the record takes the spelling of the stored entry when
    // there is one.
    record.entry.name = entry != nullptr ? entry->name : key.first;
    record.entry.type = key.second;
    return record;
}

}  // namespace

// Folding makes "W_Main" and "w_main" of one type the same entry, while the same name under
// another type is a separate one.
EntryKey entry_key(std::string_view name, int type) { return {fold_case(name), type}; }

std::int32_t create_library_file(const std::string& path, std::string_view comment,
                                 std::error_code& error) {
    std::error_code ignored;
    // Anything by that name counts, a folder included.
    if (std::filesystem::exists(std::filesystem::path(path), ignored)) {
        return RESULT_LIBRARY_EXISTS;
    }
    // A library starts with a comment record even when the comment is empty, so the smallest file
    // has 16 + 13 = 29 bytes.
    Record record;
    record.kind = SET_COMMENT;
    record.entry.comment = std::string(comment);
    const std::string bytes = header_bytes(new_generation()) + frame_record(record);
    // Written aside and renamed into place, so that a process killed half
    // way leaves no file that would be neither a library nor creatable.
    const std::string temporary = path + ".creating";
    if (write_new_file(temporary, bytes, error)) {
        std::filesystem::rename(std::filesystem::path(temporary), std::filesystem::path(path),
                                error);
        if (!error) return RESULT_OK;
    }
    // The clean-up reports into `ignored`, so the reason the caller gets is that of the write or
    // the rename.
    std::filesystem::remove(std::filesystem::path(temporary), ignored);
    return RESULT_WRITE_FAILED;
}

std::int32_t refresh_library(Library& library) {
    FileStamp stamp;
    if (!read_stamp(library.path, stamp)) {
        forget_contents(library);
        return RESULT_NO_LIBRARY;
    }
    // While a torn tail remains, `valid_end` lies below the size, so the file is read again even
    // under an unchanged stamp.
    if (library.loaded && stamp == library.stamp && library.valid_end == stamp.size) {
        return RESULT_OK;
    }
    return reload(library, stamp);
}

std::int32_t store_entry(Library& library, const Entry& entry) {
    Record record;
    record.kind = PUT_ENTRY;
    record.entry = entry;
    return append_record(library, record);
}

std::int32_t remove_entry(Library& library, const EntryKey& key) {
    // A key that is not in the image still adds a record to the file, so callers should check for
    // the entry first.
    return append_record(library, record_of(DELETE_ENTRY, key, library));
}

// Saves writing the source again: for "w_main" the record takes 8 + 3 + 4 + 6 = 21 bytes, however
// long the source is.
std::int32_t store_compiled_flag(Library& library, const EntryKey& key, bool compiled) {
    Record record = record_of(SET_COMPILED, key, library);
    record.entry.compiled = compiled;
    return append_record(library, record);
}

bool compact_library(Library& library) {
    // The new generation tells other processes that their offsets no longer hold, so they read the
    // whole file again.
    const std::uint64_t generation = new_generation();
    Record comment;
    comment.kind = SET_COMMENT;
    comment.entry.comment = library.comment;
    std::string bytes = header_bytes(generation) + frame_record(comment);
    for (const auto& [key, entry] : library.entries) {
        // Each put carries the current compiled flag, so separate flag records and deletions are
        // not needed in the new file.
        bytes += frame_record(Record{PUT_ENTRY, entry});
    }
    // The old file stays whole until the rename, so a failure before it loses nothing.
    const std::string temporary = library.path + ".compacting";
    std::error_code error;
    if (write_new_file(temporary, bytes, error)) {
        std::filesystem::rename(std::filesystem::path(temporary),
                                std::filesystem::path(library.path), error);
        if (!error) {
            library.generation = generation;
            // `live_bytes` needs no change: it already counts exactly the records written here.
            library.valid_end = bytes.size();
            take_own_change(library);
            // A different size means that another process wrote in the meantime, so the image is
            // read anew at the next open.
            library.loaded =
                read_stamp(library.path, library.stamp) && library.stamp.size == library.valid_end;
            return true;
        }
    }
    std::filesystem::remove(std::filesystem::path(temporary), error);
    return false;
}

const Entry* find_entry(const Library& library, const EntryKey& key) {
    const auto position = library.entries.find(key);
    // The pointer holds until the entry is deleted or the image is read from scratch.
    return position == library.entries.end() ? nullptr : &position->second;
}

bool has_compiled_entry(const Library& library, std::string_view name) {
    const std::string folded = fold_case(name);
    // Keys sort by name and then type, so this finds the lowest type of the name, and the loop
    // ends at the first other name.
    for (auto position = library.entries.lower_bound({folded, 0});
         position != library.entries.end() && position->first.first == folded; ++position) {
        if (position->second.compiled && position->first.second != BINARY_PART_TYPE) return true;
    }
    return false;
}

const Entry* find_class_entry(const Library& library, std::string_view name) {
    const std::string folded = fold_case(name);
    const Entry* uncompiled = nullptr;
    for (auto position = library.entries.lower_bound({folded, 0});
         position != library.entries.end() && position->first.first == folded; ++position) {
        if (position->first.second == BINARY_PART_TYPE) continue;
        // A compiled entry wins over an uncompiled one of a lower type: with type 3 uncompiled and
        // type 7 compiled, type 7 is returned. If none is compiled, the lowest type is.
        if (position->second.compiled) return &position->second;
        if (uncompiled == nullptr) uncompiled = &position->second;
    }
    return uncompiled;
}

bool has_entry_named(const Library& library, std::string_view name) {
    const std::string folded = fold_case(name);
    const auto position = library.entries.lower_bound({folded, 0});
    if (position == library.entries.end() || position->first.first != folded) return false;
    // Looking at the first entry is enough: binary parts have the highest type, so if one comes
    // first, the name has no other entry.
    return position->first.second != BINARY_PART_TYPE;
}

}  // namespace orcaref
