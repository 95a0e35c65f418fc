// Writes seed inputs for orcaref_store_fuzz: libraries that the reference
// library itself wrote, small and large, so that mutations start from files
// whose records all parse and reach the record parser and the compaction.
// Each seed is one mode byte (see orcaref_store_fuzz.cpp) and the file.
// Usage: orcaref_store_seeds OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "results.h"
#include "store.h"

namespace {

namespace fs = std::filesystem;
using orcaref::RESULT_OK;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string class_source(const std::string& name, const std::string& ancestor) {
    return "global type " + name + " from " + ancestor + "\r\nend type\r\n";
}

bool store(orcaref::Library& library, const std::string& name, int type, std::string source,
           bool compiled) {
    orcaref::Entry entry;
    entry.name = name;
    entry.type = type;
    entry.source = std::move(source);
    entry.compiled = compiled;
    entry.comment = "comment of " + name;
    entry.create_time = 1269677109;
    return orcaref::store_entry(library, entry) == RESULT_OK;
}

// Every kind of record: entries, a binary part, a flag change, a deletion.
bool build_small(orcaref::Library& library) {
    return store(library, "w_main", 7, class_source("w_main", "window"), true) &&
           store(library, "u_base", 6, class_source("u_base", "userobject"), true) &&
           store(library, "w_child", 7, class_source("w_child", "w_main"), false) &&
           store(library, "w_main", 11, std::string("bin\0\x01\xff", 6), false) &&
           orcaref::store_compiled_flag(library, orcaref::entry_key("w_child", 7), true) ==
               RESULT_OK &&
           orcaref::remove_entry(library, orcaref::entry_key("u_base", 6)) == RESULT_OK;
}

// Over the compaction threshold, its dead records a little short of the
// live ones, so that one more replacement tips it into compaction: the
// second round replaces 70 of the 80 entries under another spelling.
bool build_large(orcaref::Library& library) {
    const std::string body(480, 'x');
    for (int i = 0; i < 80; ++i) {
        const std::string name = "n_" + std::to_string(i);
        if (!store(library, name, i % 11, class_source(name, "nonvisualobject") + body, true))
            return false;
    }
    for (int i = 0; i < 70; ++i) {
        const std::string name = "N_" + std::to_string(i);
        if (!store(library, name, i % 11, class_source(name, "n_1") + body, i % 2 == 0))
            return false;
    }
    return true;
}

bool make_library(const fs::path& path, bool (*build)(orcaref::Library&)) {
    fs::remove(path);
    std::error_code error;
    if (orcaref::create_library_file(path.string(), "library comment", error) != RESULT_OK)
        return false;
    orcaref::Library library;
    library.path = path.string();
    return orcaref::refresh_library(library) == RESULT_OK && build(library);
}

bool write_seed(const fs::path& path, unsigned mode, const std::string& file) {
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(mode));
    out << file;
    return static_cast<bool>(out);
}

// Modes 0, 5, 10 and 15 on the whole file, and every mode on a file whose
// last record is torn.
bool write_seeds(const fs::path& dir, const std::string& stem, const std::string& file) {
    bool ok = true;
    for (unsigned mode = 0; mode < 16; mode += 5) {
        ok = ok && write_seed(dir / (stem + "-" + std::to_string(mode)), mode, file);
    }
    return ok && write_seed(dir / (stem + "-torn"), 15, file.substr(0, file.size() - 3));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orcaref_store_seeds OUTPUT_DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    const fs::path scratch = dir / "scratch.pbl";
    const std::pair<const char*, bool (*)(orcaref::Library&)> libraries[] = {
        {"small", build_small}, {"large", build_large}};
    bool ok = true;
    for (const auto& [stem, build] : libraries) {
        ok = ok && make_library(scratch, build) && write_seeds(dir, stem, read_file(scratch));
    }
    fs::remove(scratch);
    return ok ? 0 : 1;
}
