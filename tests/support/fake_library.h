// A stand-in for the ORCA library while one test runs: a session counts as
// open in the text form asked for, and the test points the entry points it
// needs at its own functions. When it ends, no library is bound and no
// session is open, so no test sees what another left behind.
#pragma once

#include "orca/binding.h"
#include "orca/session.h"

class FakeLibrarySession {
public:
    explicit FakeLibrarySession(OrcaTextForm text_form = OrcaTextForm::ansi) {
        loaded_orca.session_handle = 1;
        loaded_orca.text_form = text_form;
    }
    ~FakeLibrarySession() {
        orca = OrcaEntryPoints{};
        orca_wide = OrcaWideEntryPoints{};
        loaded_orca = LoadedOrca{};
    }
    FakeLibrarySession(const FakeLibrarySession&) = delete;
    FakeLibrarySession& operator=(const FakeLibrarySession&) = delete;
};
