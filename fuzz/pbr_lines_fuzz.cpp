// PBR resource lists of any content through the check that runs before a
// build. The ORCA library is a stand-in here: a DataWindow exists when its
// name has an even number of characters. Every entry asked for must come
// from a line of the form library(entry) with nothing behind the ")", the
// check must pass exactly when every line named something that exists, and
// it must stop at the first line that does not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build/build_commands.h"
#include "fuzz_support.h"
#include "orca/binding.h"
#include "orca/orca_api.h"
#include "source/list_text.h"

namespace {

struct Asked {
    std::string library;
    std::string entry;
    bool exists;
};

std::vector<Asked> asked;

std::int32_t TARVIK_WINAPI entry_information(OrcaHandle, const char* library,
                                             const char* entry_name, std::int32_t entry_type,
                                             OrcaEntryInfo* info) {
    fuzz::require(entry_type == 1 && info != nullptr);
    const bool exists = std::strlen(entry_name) % 2 == 0;
    asked.push_back({library, entry_name, exists});
    return exists ? ORCA_OK : ORCA_NO_ENTRY;
}

void TARVIK_WINAPI session_error(OrcaHandle, char* buffer, std::int32_t size) {
    std::snprintf(buffer, static_cast<std::size_t>(size), "no such DataWindow");
}

const std::string& scratch_file() {
    static const std::string path = fuzz::scratch_path("pbr_lines_fuzz") + ".pbr";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    orca.library_entry_information = entry_information;
    orca.session_get_error = session_error;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* file = std::fopen(scratch_file().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    asked.clear();
    const int result = validate_pbr(scratch_file(), false);
    fuzz::require(result == 0 || result == 1);

    // Every question came from a line that ends in ")" behind its last "(",
    // and the check went on only past entries that exist. A file behind a
    // byte-order mark is read as its decoded text, and one that does not
    // decode is refused before any question.
    const std::string bytes(fuzz::bytes_of(data, size));
    std::string text = bytes;
    if (has_byte_order_mark(bytes)) {
        WideTextError error;
        if (!decode_marked_text(bytes, false, text, error)) {
            fuzz::require(result == 0 && asked.empty());
            std::remove(scratch_file().c_str());
            return 0;
        }
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const Asked& question = asked[i];
        fuzz::require(question.entry.find('(') == std::string::npos);
        fuzz::require(question.entry.find(')') == std::string::npos);
        const std::string line = question.library + "(" + question.entry + ")";
        fuzz::require(text.find(line) != std::string::npos);
        if (i + 1 < asked.size()) fuzz::require(question.exists);
    }
    if (result == 1) {
        for (const Asked& question : asked) fuzz::require(question.exists);
    }
    std::remove(scratch_file().c_str());
    return 0;
}
