#include "engine/aside_file.h"

#include <utility>

#include "engine/text.h"
#include "platform/platform.h"

namespace {

// Numbers the files of this process, so that two of them in one folder, or
// a file and the one of an earlier run killed with the same process id,
// never share a temporary name.
unsigned long aside_count = 0;

bool close_stream(AsideFile& file) {
    std::FILE* stream = file.stream;
    file.stream = nullptr;
    bool closed = std::fflush(stream) == 0 && !std::ferror(stream);
    return std::fclose(stream) == 0 && closed;
}

}  // namespace

AsideFile::~AsideFile() {
    if (stream != nullptr) std::fclose(stream);
    if (!aside.empty()) platform::delete_file(aside.c_str());
}

std::string aside_name(const std::string& target, unsigned long number) {
    return target.substr(0, path_name_start(target)) + "~tarvik-" +
           std::to_string(platform::process_id()) + "-" + std::to_string(number) + ".tmp~";
}

bool open_aside(AsideFile& file, const std::string& target) {
    file.target = target;
    file.aside.clear();
    if (!platform::can_replace_file(target.c_str())) {
        file.stream = platform::open_file(target.c_str(), "wb");
        return file.stream != nullptr;
    }
    std::string aside = aside_name(target, ++aside_count);
    file.stream = platform::open_file(aside.c_str(), "wb");
    if (file.stream == nullptr) return false;
    file.aside = std::move(aside);
    return true;
}

bool finish_aside(AsideFile& file, bool written) {
    written = close_stream(file) && written;
    if (file.aside.empty()) {
        if (!written) platform::delete_file(file.target.c_str());
        return written;
    }
    written = written && platform::replace_file(file.aside.c_str(), file.target.c_str());
    if (!written) platform::delete_file(file.aside.c_str());
    file.aside.clear();
    return written;
}
