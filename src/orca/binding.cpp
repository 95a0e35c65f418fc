/*
 * Binds the program to one ORCA library at a time: bind_orca loads it, settles whether its texts
 * are 8-bit or UTF-16, and fills `orca` or `orca_wide` with pointers to its exports. The calls go
 * through these tables, so an absent optional export gets a typed stub and matters only when a
 * command reaches it. The text form has to be known before resolving, since it picks the table.
 * unload_orca undoes all of this and must run before another library can be bound.
 */
#include "orca/binding.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "base/messages.h"
#include "orca/session.h"
#include "platform/platform.h"

// Null until bind_orca fills it, and null again after unload_orca, so no call may go through it
// outside that span.
OrcaEntryPoints orca;
OrcaWideEntryPoints orca_wide;

namespace {

// Never returns, so the stubs need no result to give back.
[[noreturn]] void halt_unsupported() {
    fail("command not supported.\npress any key to halt...\n");
    flush_output();
    platform::wait_key();
    // std::_Exit runs no destructors or exit handlers and need not flush streams, which is why the
    // output is flushed by hand above.
    std::_Exit(EXIT_UNSUPPORTED);
}

// Stands in for an export the library lacks, with that export's call form.
template <typename Export>
struct UnsupportedStub;

// Takes the pointer type apart, so the stub gets the same calling convention and parameters as the
// export it replaces.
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
        // Nothing checks this cast: the slot's declared type has to match the export's real
        // signature.
        slot = reinterpret_cast<Export>(symbol);
        return true;
    }
    if (need == Need::MANDATORY) {
        // Comes straight after the failed lookup, while the system's error is still the one of
        // that lookup.
        print_system_error();
        return false;
    }
    print_msg("warning: %s function not found in current tarvik library.\n"
              "Some commands will be unavailable.\n",
              name);
    slot = &UnsupportedStub<Export>::call;
    return true;
}

// Both generations export the same names, in the same order of resolution.
template <typename EntryPoints>
bool resolve_all(platform::Module m, EntryPoints& points) {
    constexpr Need OPT = Need::OPTIONAL;
    constexpr Need MUST = Need::MANDATORY;
    // The chain stops at the first missing mandatory export and leaves later slots null; a missing
    // optional one gives true and lets it go on.
    return resolve(m, "PBORCA_SessionGetError", points.session_get_error, OPT) &&
           resolve(m, "PBORCA_LibraryDirectory", points.library_directory, OPT) &&
           resolve(m, "PBORCA_SessionSetLibraryList", points.session_set_library_list, OPT) &&
           resolve(m, "PBORCA_SessionOpen", points.session_open, MUST) &&
           resolve(m, "PBORCA_SessionClose", points.session_close, MUST) &&
           resolve(m, "PBORCA_LibraryCreate", points.library_create, OPT) &&
           resolve(m, "PBORCA_LibraryEntryCopy", points.library_entry_copy, OPT) &&
           resolve(m, "PBORCA_SessionSetCurrentAppl", points.session_set_current_appl, OPT) &&
           resolve(m, "PBORCA_ApplicationRebuild", points.application_rebuild, OPT) &&
           resolve(m, "PBORCA_DynamicLibraryCreate", points.dynamic_library_create, OPT) &&
           resolve(m, "PBORCA_ExecutableCreate", points.executable_create, OPT) &&
           resolve(m, "PBORCA_LibraryEntryDelete", points.library_entry_delete, OPT) &&
           resolve(m, "PBORCA_CompileEntryRegenerate", points.compile_entry_regenerate, OPT) &&
           resolve(m, "PBORCA_LibraryEntryInformation", points.library_entry_information, OPT) &&
           resolve(m, "PBORCA_CompileEntryImport", points.compile_entry_import, OPT) &&
           resolve(m, "PBORCA_LibraryEntryExport", points.library_entry_export, OPT) &&
           resolve(m, "PBORCA_SetExeInfo", points.set_exe_info, OPT);
}

bool resolve_in_text_form(platform::Module m) {
    if (!session_is_wide()) return resolve_all(m, orca);
    // Opening and closing are copied even after a failure, so code that uses them through `orca`
    // needs no case for the text form.
    bool resolved = resolve_all(m, orca_wide);
    orca.session_open = orca_wide.session_open;
    orca.session_close = orca_wide.session_close;
    return resolved;
}

OrcaTextForm guessed_text_form(platform::Module m) {
    return platform::find_symbol(m, ORCA_WIDE_MARKER_EXPORT) != nullptr ? OrcaTextForm::utf16
                                                                         : OrcaTextForm::ansi;
}

}  // namespace

bool text_form_override(const Settings& settings, std::optional<OrcaTextForm>& form) {
    if (settings[Setting::ORCA_TEXT].value.empty()) return true;
    if (!setting_accepted(settings, Setting::ORCA_TEXT)) return false;
    // In the order of the variable's words.
    constexpr OrcaTextForm FORMS[] = {OrcaTextForm::ansi, OrcaTextForm::utf16};
    // Choice 0 gives ansi and 1 gives utf16. The index is not checked here, so setting_accepted
    // has to pass first.
    form = FORMS[setting_choice(settings, Setting::ORCA_TEXT)];
    return true;
}

int bind_orca(const char* path, const Settings& settings) {
    if (loaded_orca.module) return fail("please stop session before starting new one.\n");
    std::optional<OrcaTextForm> requested;
    // Checked before loading, so a bad setting leaves no library open.
    if (!text_form_override(settings, requested)) return 0;
    loaded_orca.module = platform::open_library(path);
    if (!loaded_orca.module) {
        print_system_error();
        return 0;
    }
    // Must be set before resolve_in_text_form, which picks the table by it.
    loaded_orca.text_form = requested.value_or(guessed_text_form(loaded_orca.module));
    // An 8-bit library's log stays as it always was.
    if (session_is_wide())
        print_msg("wide ORCA interface: texts cross as UTF-16\n");
    // When this fails the module stays loaded, and unload_orca is needed before another attempt.
    return resolve_in_text_form(loaded_orca.module) ? 1 : 0;
}

void unload_orca() {
    if (!loaded_orca.module) return;
    platform::close_library(loaded_orca.module);
    loaded_orca.module = nullptr;
    loaded_orca.text_form = OrcaTextForm::ansi;
    // The old pointers lead into code that is no longer mapped.
    orca = OrcaEntryPoints{};
    orca_wide = OrcaWideEntryPoints{};
}

// `user_data` serves only as an on/off switch here and is not read through.
void TARVIK_WINAPI print_compile_message(OrcaCompileMessage* message, void* user_data) {
    if (user_data && message && message->message_text) print_line(message->message_text);
}

void TARVIK_WINAPI ignore_compile_message(OrcaCompileMessage*, void*) {}

void TARVIK_WINAPI print_link_message(OrcaLinkMessage* message, void*) {
    if (message && message->message_text) print_line(message->message_text);
}
