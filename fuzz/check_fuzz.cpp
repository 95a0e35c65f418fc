// Whole scripts of any content checked by --check: it must never load a
// library, open a session or make, change or remove a file, whatever the
// script names ("sys", "library create", "export", "cd" included), and never
// crash. The script lies alone in a scratch folder; that folder's tree, the
// script's own file aside, must be the same after the check as before.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "engine/check.h"
#include "fuzz_support.h"
#include "orca/session.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// The scratch folder, and the script's folder inside it: a script may reach
// one level up with "..".
std::string scratch;
std::string script_dir;
std::string script_path;

struct Seen {
    std::uintmax_t size = 0;
    fs::file_time_type written;
    bool operator==(const Seen&) const = default;
};

std::map<std::string, Seen> tree() {
    std::map<std::string, Seen> seen;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(scratch, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        Seen one;
        if (it->is_regular_file(error)) one.size = it->file_size(error);
        one.written = it->last_write_time(error);
        seen[it->path().string()] = one;
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    scratch = fuzz::scratch_path("check_fuzz");
    script_dir = scratch + "/scripts";
    script_path = script_dir + "/script.tvk";
    fs::remove_all(scratch);
    fs::create_directories(script_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream script(script_path, std::ios::binary | std::ios::trunc);
        script.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::map<std::string, Seen> before = tree();
    fuzz::require(platform::set_current_dir(scratch.c_str()));
    const int exit_code = check_script(script_path.c_str());
    fuzz::require(exit_code == 0 || exit_code == 1);
    fuzz::require(loaded_orca.module == nullptr);
    fuzz::require(loaded_orca.session_handle == 0);
    fuzz::require(tree() == before);
    return 0;
}
