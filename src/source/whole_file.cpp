/*
 * Reads a file in chunks through a handle that closes itself on every return, and words failures
 * into the caller's `error`, which success leaves untouched.
 */
#include "source/whole_file.h"

#include <cstdio>
#include <memory>

#include "platform/platform.h"

namespace {

struct FileCloser {
    // unique_ptr skips its deleter for null, so a failed open never reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool read_whole_file(const char* path, PathSpelling spelling, std::string& bytes,
                     std::string& error) {
    bytes.clear();
    FilePtr file(spelling == PathSpelling::UTF8 ? platform::open_file_utf8(path, "rb")
                                                : platform::open_file(path, "rb"));
    if (!file) {
        error = std::string("can't open file \"") + path + "\"";
        return false;
    }
    char chunk[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
    // fread gives 0 at the end of the file and on failure alike; only ferror tells them apart.
    // Chunks read before a failure stay in `bytes`.
    if (std::ferror(file.get())) {
        error = std::string("error reading file \"") + path + "\".";
        return false;
    }
    return true;
}

bool refuse_file(std::string& error, std::string_view shown, std::size_t line,
                 const std::string& reason) {
    error = "file \"" + std::string(shown) + "\"";
    if (line != 0) error += ", line " + std::to_string(line);
    error += ": " + reason;
    return false;
}
