// Reads arbitrary bytes as the wide edition reads an export file and as it
// reads a marked list file or script: nothing may crash or read past a buffer, a
// document it accepts keeps its positions inside the text, and what it
// decodes comes back unchanged through each encoding the export writes, the
// header's name too. The same bytes as a name the log shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/line_reader.h"
#include "fuzz_support.h"
#include "orca/calls.h"
#include "platform/utf.h"
#include "source/list_text.h"
#include "source/wide_export_file.h"
#include "source/wide_export_writer.h"

using fuzz::require;

namespace {

// The header's name and comment are kept as UTF-8 whatever the system's
// code page; written into a header again, they read back the same, and the
// log's form of each is made without a fault.
void check_names(const WideExportDocument& document) {
    std::u16string comments;
    std::size_t bad_at = 0;
    require(utf8_to_utf16(document.comments, comments, bad_at));
    readable_utf8(document.entry_name);
    readable_utf8(document.comments);
    std::string bytes;
    std::size_t bad_line = 0;
    // Without the comment, whose escaped tabs may take it past its limit.
    require(wide_export_bytes(document.entry_name, document.entry_type, u"", u"",
                              ExportEncoding::UTF8, bytes, bad_line));
    std::u16string back;
    WideTextError error;
    require(decode_wide_export_bytes(bytes, back, error));
    WideExportDocument reread;
    set_wide_text(reread, back);
    require(parse_wide_export_header(reread) == 1);
    require(reread.entry_name == document.entry_name);
}

void check_document(const std::u16string& units) {
    WideExportDocument document;
    set_wide_text(document, units);
    const std::size_t size = document.size;
    if (parse_wide_export_header(document) != 1) return;
    const char16_t* text = document.text.get();
    require(document.entry_text >= text && document.entry_text <= text + size);
    if (document.binary_section != nullptr)
        require(document.binary_section >= document.entry_text &&
                document.binary_section <= text + size);
    require(document.entry_type >= 0 && document.entry_type <= 10);
    check_names(document);
}

// The units read back from what the export writes are the units written.
void check_round_trip(const std::u16string& units) {
    for (ExportEncoding encoding :
         {ExportEncoding::UTF16, ExportEncoding::UTF8, ExportEncoding::HEXASCII}) {
        std::string bytes;
        std::size_t bad_line = 0;
        if (!wide_export_bytes("n", 0, u"", units, encoding, bytes, bad_line)) continue;
        std::u16string back;
        WideTextError error;
        require(decode_wide_export_bytes(bytes, back, error));
        const std::u16string header = u"$PBExportHeader$n.sra\r\n";
        require(back.compare(0, header.size(), header) == 0);
        // A zero unit ends the text as the reader sees it.
        std::u16string_view written(units.c_str());
        std::u16string_view read(back.c_str() + header.size());
        require(encoding == ExportEncoding::UTF16 ? back.substr(header.size()) == units
                                                  : read == written);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Any bytes as a name the log shows: UTF-8 comes back unchanged where the
    // system's form is UTF-8, anything else as it is.
    std::u16string as_units;
    std::size_t bad_at = 0;
    const std::string shown = readable_utf8(bytes);
    if (!utf8_to_utf16(bytes, as_units, bad_at)) require(shown == bytes);
    std::u16string units;
    WideTextError error;
    if (decode_wide_export_bytes(bytes, units, error)) {
        require(find_unpaired_surrogate(units) == std::u16string_view::npos);
        check_round_trip(units);
        check_document(units);
    }
    // Under TARVIK_IMPORT_ENCODING=utf8 a refusal names its line, and what
    // is decoded is whole.
    if (decode_wide_export_bytes(bytes, units, error, ImportEncoding::UTF8))
        require(find_unpaired_surrogate(units) == std::u16string_view::npos);
    else
        require(error.fault != WideTextFault::BAD_UTF8 || error.line >= 1);
    std::string text;
    for (bool wide : {false, true}) {
        if (has_byte_order_mark(bytes)) decode_marked_text(bytes, wide, text, error);
    }
    if (!has_byte_order_mark(bytes) && !decode_unmarked_utf8(bytes, text, error))
        require(error.line >= 1);
    // A refused script names its line, but for an odd size, which has none.
    ScriptTextError script_error;
    if (has_byte_order_mark(bytes) && !decode_marked_script(bytes, text, script_error))
        require(script_error.fault == ScriptTextFault::ODD_UTF16_SIZE ? bytes.size() % 2 != 0
                                                                      : script_error.line >= 1);
    return 0;
}
