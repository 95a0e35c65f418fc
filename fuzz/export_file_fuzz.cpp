// Reads arbitrary bytes as an export file: the reader must never crash or
// read past its buffer, a document it accepts must keep its positions inside
// the text and its fields within their limits, and the one-pass decoder must
// give what decoding run by run gives. Read with any line ends, a file
// gives what its bytes with CR LF line ends give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "source/export_file.h"
#include "source/line_ends.h"
#include "support/decode_by_moving.h"

using fuzz::require;

static const std::string& scratch_file() {
    static const std::string path = fuzz::scratch_path("export_file_fuzz") + ".sru";
    return path;
}

static void check_decoder(const std::uint8_t* data, std::size_t size) {
    std::vector<char> one_pass(data, data + size);
    one_pass.push_back('\0');
    std::vector<char> moving = one_pass;
    int result = decode_hex_runs(one_pass.data());
    require(result == decode_by_moving(moving.data()));
    if (result) require(std::strcmp(one_pass.data(), moving.data()) == 0);
}

static void check_document(const ExportDocument& document, std::size_t size) {
    // The entry text ends where the binary section begins, so the whole
    // text is measured from the binary section when there is one.
    const char* text = document.text.get();
    const char* end = document.binary_section ? document.binary_section : document.entry_text;
    end += std::strlen(end);
    require(end <= text + size);
    require(document.entry_text >= text);
    require(document.entry_text + std::strlen(document.entry_text) <= end);
    if (document.binary_section != nullptr) {
        require(document.binary_section >= document.entry_text);
        require(std::strncmp(document.binary_section, BINARY_SECTION_MARKER,
                             std::strlen(BINARY_SECTION_MARKER)) == 0);
    }
    require(document.entry_type >= 0 && document.entry_type <= 10);
    require(document.entry_name.size() <= MAX_EXPORT_NAME);
    require(document.comments.size() <= MAX_EXPORT_COMMENTS);
}

static void write_scratch(const void* data, std::size_t size) {
    if (std::FILE* file = std::fopen(scratch_file().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

static std::string binary_of(const ExportDocument& document) {
    return document.binary_section ? document.binary_section : "";
}

// Reading with any line ends is reading the CR LF checkout of the bytes.
static void check_any_line_ends(const std::uint8_t* data, std::size_t size) {
    const std::string converted =
        with_crlf_line_ends(std::string(reinterpret_cast<const char*>(data), size));
    write_scratch(converted.data(), converted.size());
    ExportDocument expected;
    const int expected_result = read_export_file(scratch_file().c_str(), expected);
    write_scratch(data, size);
    ExportDocument document;
    const int result =
        read_export_file_with_line_ends(scratch_file().c_str(), document, LineEnds::ANY);
    require(result == expected_result);
    if (!result) return;
    check_document(document, converted.size());
    require(document.entry_name == expected.entry_name);
    require(document.comments == expected.comments);
    require(document.entry_type == expected.entry_type);
    require(std::strcmp(document.entry_text, expected.entry_text) == 0);
    require(binary_of(document) == binary_of(expected));
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_decoder(data, size);

    if (std::FILE* file = std::fopen(scratch_file().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ExportDocument document;
    if (read_export_file(scratch_file().c_str(), document)) check_document(document, size);
    check_any_line_ends(data, size);
    std::remove(scratch_file().c_str());  // libFuzzer's exit runs no clean-up
    return 0;
}
