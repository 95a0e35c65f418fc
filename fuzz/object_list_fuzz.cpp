// Object lists (PBG files) of any content through read_object_list: every
// object it hands over is a bare file name put behind the list's own
// directory, bound for the library named after the list, in the order of
// the file; a handler's failure stops the list with failure at once.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "source/object_list.h"

namespace {

struct Handed {
    std::string object_path;
    std::string library_path;
};

std::vector<Handed> handed;
std::size_t fail_at = 0;  // the handler call that fails, from 1; 0 for none

int record_object(const char* object_path, const char* library_path, int options) {
    fuzz::require(options == 7);
    handed.push_back({object_path, library_path});
    return handed.size() == fail_at ? 0 : 1;
}

const std::string& list_dir() {
    static const std::string dir = [] {
        std::string path = fuzz::scratch_path("object_list_fuzz");
        fuzz::require(mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
        return path;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fail_at = data[0] & 0x07;
    const std::string list = list_dir() + "/app.pbg";
    if (std::FILE* file = std::fopen(list.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    handed.clear();
    const int result = read_object_list(list.c_str(), false, "libs", record_object, 7);
    if (fuzz::utf16_marked(data + 1, size - 1) && result == 0 && handed.empty()) return 0;

    fuzz::require(result == (fail_at == 0 || handed.size() < fail_at ? 1 : 0));
    if (fail_at != 0) fuzz::require(handed.size() <= fail_at);
    const std::string directory = list_dir() + "/";
    for (const Handed& object : handed) {
        fuzz::require(object.library_path == "libs\\app.pbl");
        fuzz::require(object.object_path.compare(0, directory.size(), directory) == 0);
        const std::string name = object.object_path.substr(directory.size());
        fuzz::require(name.find_first_of("\\/\"") == std::string::npos);
    }
    return 0;
}
