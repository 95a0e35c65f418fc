// Library-list blocks of any content, one line at a time as the script
// reader hands them over (cut at a NUL, trimmed): a line of one to three
// parameters adds exactly one entry, any other is refused and adds none, and
// a line is accepted only with a flag of 1 or 0 and no PBR file beside 0.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/messages.h"
#include "base/params.h"
#include "base/run.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "orca/session.h"
#include "orca/session_commands.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::bytes_of(data, size);
    ScriptRun run;
    locate_messages_at(&run.position);
    while (!rest.empty()) {
        std::string line(fuzz::take_until(rest, '\n'));
        line = line.substr(0, line.find('\0'));
        trim_chars(line, LINE_BLANKS);
        ++run.position.line_number;

        const std::size_t before = run.session.library_list.size();
        const int count = param_count(line);
        const int accepted = add_liblist_line(run.session, line);
        const std::size_t after = run.session.library_list.size();
        if (count < 1 || count > 3) {
            fuzz::require(accepted == 0 && after == before);
            continue;
        }
        fuzz::require(after == before + 1);
        const LibListEntry& entry = run.session.library_list.back();
        const bool sound_flag = entry.pbd_flag == 1 || entry.pbd_flag == 0;
        const bool pbr_beside_zero = entry.pbd_flag == 0 && !entry.pbr_path.empty();
        fuzz::require(sound_flag || entry.pbd_flag == PBD_FLAG_INVALID);
        fuzz::require((accepted != 0) == (sound_flag && !pbr_beside_zero));
        fuzz::require(count == 3 || entry.pbr_path.empty());
    }
    locate_messages_at(nullptr);
    return 0;
}
