// Object lists (PBG files) of any content through read_object_list: every
// object it lists is a bare file name put behind the list's own directory,
// bound for the library named after the list, its escapes read.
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
    const std::string path = list_dir() + "/app.pbg";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ObjectList list;
    const int result = read_object_list(path.c_str(), false, ImportEncoding::SYSTEM, "libs", list);
    fuzz::require(list.library_path == "libs\\app.pbl");
    if (result == 0) {
        fuzz::require(list.objects.empty());
        return 0;
    }
    const std::string directory = list_dir() + "/";
    for (const std::string& object : list.objects) {
        fuzz::require(object.compare(0, directory.size(), directory) == 0);
        const std::string name = object.substr(directory.size());
        // A code escape may name a quote, but a separator always parts the path.
        fuzz::require(name.find_first_of("\\/") == std::string::npos);
    }
    return 0;
}
