#include "orca/binding.h"

#include <cstdlib>

#include "engine/messages.h"
#include "orca/session.h"
#include "platform/platform.h"

OrcaEntryPoints orca;

namespace {

[[noreturn]] void halt_unsupported() {
    print_location();
    print_msg("command not supported.\npress any key to halt...\n");
    flush_output();
    platform::wait_key();
    std::_Exit(EXIT_UNSUPPORTED);
}

// Stands in for an export the library lacks, with that export's call form.
template <typename Export>
struct UnsupportedStub;

template <typename Result, typename... Args>
struct UnsupportedStub<Result(TARVIK_WINAPI*)(Args...)> {
    static Result TARVIK_WINAPI call(Args...) { halt_unsupported(); }
};

enum class Need { MANDATORY, OPTIONAL };

// Fills `slot` with the export `name`. A missing optional export gets the
// stub and a warning; a missing mandatory one is reported and gives false.
template <typename Export>
bool resolve(platform::Module module, const char* name, Export& slot, Need need) {
    if (void* symbol = platform::find_symbol(module, name)) {
        slot = reinterpret_cast<Export>(symbol);
        return true;
    }
    if (need == Need::MANDATORY) {
        print_system_error();
        return false;
    }
    print_msg("warning: %s function not found in current tarvik library.\n"
              "Some commands will be unavailable.\n",
              name);
    slot = &UnsupportedStub<Export>::call;
    return true;
}

bool resolve_all(platform::Module m) {
    constexpr Need OPT = Need::OPTIONAL;
    constexpr Need MUST = Need::MANDATORY;
    return resolve(m, "PBORCA_SessionGetError", orca.session_get_error, OPT) &&
           resolve(m, "PBORCA_LibraryDirectory", orca.library_directory, OPT) &&
           resolve(m, "PBORCA_SessionSetLibraryList", orca.session_set_library_list, OPT) &&
           resolve(m, "PBORCA_SessionOpen", orca.session_open, MUST) &&
           resolve(m, "PBORCA_SessionClose", orca.session_close, MUST) &&
           resolve(m, "PBORCA_LibraryCreate", orca.library_create, OPT) &&
           resolve(m, "PBORCA_LibraryEntryCopy", orca.library_entry_copy, OPT) &&
           resolve(m, "PBORCA_SessionSetCurrentAppl", orca.session_set_current_appl, OPT) &&
           resolve(m, "PBORCA_ApplicationRebuild", orca.application_rebuild, OPT) &&
           resolve(m, "PBORCA_DynamicLibraryCreate", orca.dynamic_library_create, OPT) &&
           resolve(m, "PBORCA_ExecutableCreate", orca.executable_create, OPT) &&
           resolve(m, "PBORCA_LibraryEntryDelete", orca.library_entry_delete, OPT) &&
           resolve(m, "PBORCA_CompileEntryRegenerate", orca.compile_entry_regenerate, OPT) &&
           resolve(m, "PBORCA_LibraryEntryInformation", orca.library_entry_information, OPT) &&
           resolve(m, "PBORCA_CompileEntryImport", orca.compile_entry_import, OPT) &&
           resolve(m, "PBORCA_LibraryEntryExport", orca.library_entry_export, OPT) &&
           resolve(m, "PBORCA_SetExeInfo", orca.set_exe_info, OPT);
}

}  // namespace

int bind_orca(const char* path) {
    if (session_state.orca_module) {
        print_location();
        print_msg("please stop session before starting new one.\n");
        return 0;
    }
    session_state.orca_module = platform::open_library(path);
    if (!session_state.orca_module) {
        print_system_error();
        return 0;
    }
    return resolve_all(session_state.orca_module) ? 1 : 0;
}

void unload_orca() {
    if (!session_state.orca_module) return;
    platform::close_library(session_state.orca_module);
    session_state.orca_module = nullptr;
    orca = OrcaEntryPoints{};
}

int check_orca(std::int32_t result) {
    if (result == ORCA_OK) return 0;
    char text[ORCA_TEXT_SIZE] = {};
    orca.session_get_error(session_state.session_handle, text, sizeof text);
    text[sizeof text - 1] = '\0';  // a library that fills the buffer to the brim
    print_location();
    if (text[0] == '\0')
        print_msg("unknown error %i\n", static_cast<int>(result));
    else
        print_line(text);
    return 1;
}

void TARVIK_WINAPI print_compile_message(OrcaCompileMessage* message, void* user_data) {
    if (user_data && message && message->message_text) print_line(message->message_text);
}

void TARVIK_WINAPI ignore_compile_message(OrcaCompileMessage*, void*) {}

void TARVIK_WINAPI print_link_message(OrcaLinkMessage* message, void*) {
    if (message && message->message_text) print_line(message->message_text);
}
