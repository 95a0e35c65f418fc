/*
 * Keeps a half-written file from showing under its final name. open_aside chooses between a
 * temporary file and writing in place, and records the choice in `aside`, which finish_aside and
 * the destructor read to know what to rename or delete. A caller opens, writes to `stream`, then
 * finishes once; dropping the object instead abandons the temporary file.
 */
#include "base/aside_file.h"

#include <utility>

#include "base/text.h"
#include "platform/platform.h"

namespace {

// Numbers the files of this process, so that two of them in one folder, or
// a file and the one of an earlier run killed with the same process id,
// never share a temporary name.
unsigned long aside_count = 0;

FILE* open_file(const AsideFile& file, const std::string& path) {
    return file.utf8 ? platform::open_file_utf8(path.c_str(), "wb")
                     : platform::open_file(path.c_str(), "wb");
}

bool delete_file(const AsideFile& file, const std::string& path) {
    return file.utf8 ? platform::delete_file_utf8(path.c_str())
                     : platform::delete_file(path.c_str());
}

bool close_stream(AsideFile& file) {
    std::FILE* stream = file.stream;
    // Cleared before the close, so that the destructor cannot close the stream again.
    file.stream = nullptr;
    bool closed = std::fflush(stream) == 0 && !std::ferror(stream);
    // fclose stands first so that it runs even after a failed flush.
    return std::fclose(stream) == 0 && closed;
}

}  // namespace

AsideFile::~AsideFile() {
    if (stream != nullptr) std::fclose(stream);
    if (!aside.empty()) delete_file(*this, aside);
}

std::string aside_name(const std::string& target, unsigned long number) {
    return target.substr(0, path_name_start(target)) + "~tarvik-" +
           std::to_string(platform::process_id()) + "-" + std::to_string(number) + ".tmp~";
}

bool open_aside(AsideFile& file, const std::string& target, bool utf8) {
    file.target = target;
    file.aside.clear();
    file.utf8 = utf8;
    const bool replaceable = utf8 ? platform::can_replace_file_utf8(target.c_str())
                                  : platform::can_replace_file(target.c_str());
    if (!replaceable) {
        file.stream = open_file(file, target);
        return file.stream != nullptr;
    }
    std::string aside = aside_name(target, ++aside_count);
    file.stream = open_file(file, aside);
    if (file.stream == nullptr) return false;
    // Set only after a successful open, so that a failed one leaves the destructor no name to
    // delete.
    file.aside = std::move(aside);
    return true;
}

bool finish_aside(AsideFile& file, bool written) {
    // The close comes first so that it runs even when `written` is already false, and because
    // Windows can refuse to rename an open file.
    written = close_stream(file) && written;
    if (file.aside.empty()) {
        if (!written) delete_file(file, file.target);
        return written;
    }
    written =
        written && (file.utf8 ? platform::replace_file_utf8(file.aside.c_str(), file.target.c_str())
                              : platform::replace_file(file.aside.c_str(), file.target.c_str()));
    if (!written) delete_file(file, file.aside);
    file.aside.clear();
    return written;
}
