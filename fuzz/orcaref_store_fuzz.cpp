// Reads arbitrary bytes as the log of a reference library: replaying a
// damaged or hostile file must never crash, and every entry it yields must
// survive the compile rule's scan of its source.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compile.h"
#include "store.h"

static const std::string& scratch_file() {
    static const std::string path = "orcaref_store_fuzz." + std::to_string(std::rand()) + ".pbl";
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A valid header, so the fuzzer spends its time on the records.
    std::string bytes = std::string("ORCAREF1", 8) + std::string(8, '\0');
    bytes.append(reinterpret_cast<const char*>(data), size);
    if (std::FILE* file = std::fopen(scratch_file().c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    orcaref::Library library;
    library.path = scratch_file();
    if (orcaref::refresh_library(library) != 0) return 0;
    if (library.valid_end > bytes.size()) std::abort();
    for (const auto& [key, entry] : library.entries) {
        if (entry.type < 0 || entry.type > orcaref::BINARY_PART_TYPE) std::abort();
        for (const orcaref::AncestorUse& use : orcaref::ancestor_uses(entry.source)) {
            if (use.line == 0 || use.ancestor.empty()) std::abort();
        }
    }
    return 0;
}
