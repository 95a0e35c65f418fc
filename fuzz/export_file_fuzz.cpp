// Reads arbitrary bytes as an export file: the reader must never crash or
// read past its buffer, a document it accepts must keep its positions inside
// the text and its fields within their limits, and the one-pass decoder must
// give what decoding run by run gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "source/export_file.h"
#include "support/decode_by_moving.h"

static void require(bool condition) {
    if (!condition) std::abort();
}

// In memory where the system offers it: a file written and read per input
// would otherwise make the disk the bottleneck.
static std::string scratch_directory() {
    if (std::FILE* probe = std::fopen("/dev/shm/.export_file_fuzz_probe", "wb")) {
        std::fclose(probe);
        std::remove("/dev/shm/.export_file_fuzz_probe");
        return "/dev/shm/";
    }
    return "";
}

static const std::string& scratch_file() {
    static const std::string path =
        scratch_directory() + "export_file_fuzz." + std::to_string(std::rand()) + ".sru";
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_decoder(data, size);

    if (std::FILE* file = std::fopen(scratch_file().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ExportDocument document;
    if (read_export_file(scratch_file().c_str(), document)) check_document(document, size);
    std::remove(scratch_file().c_str());  // libFuzzer's exit runs no clean-up
    return 0;
}
