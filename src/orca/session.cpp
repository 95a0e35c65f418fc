/*
 * Keeps the one session record that the checks here read, and lays out version texts as the
 * library's record.
 */
#include "orca/session.h"

#include "base/messages.h"

LoadedOrca loaded_orca;

ExeInfo exe_info_record(const ExeInfoTexts& texts) {
    std::array<const char*, EXE_INFO_FIELDS> pointers{};
    // Pointers borrow from texts, which must outlive the record unchanged; an empty text still
    // gives a non-null pointer.
    for (std::size_t i = 0; i < pointers.size(); ++i)
        pointers[i] = texts.values[i] ? texts.values[i]->c_str() : nullptr;
    return ExeInfo{pointers[0], pointers[1], pointers[2], pointers[3], pointers[4],
                   pointers[5], pointers[6], pointers[7], pointers[8]};
}

int require_session() {
    if (loaded_orca.session_handle != 0) return 1;
    return report_no_session();
}

int report_no_session() { return fail("session not started. use command \"session begin\".\n"); }

// Also false before any library is loaded, since the form starts as ansi.
bool session_is_wide() { return loaded_orca.text_form == OrcaTextForm::utf16; }
