// Files written whole or not at all. A file is written under a temporary
// name in its target's own folder and renamed over the target once all of
// it is written, so that a process killed at any moment leaves the old file
// or the new one under the target's name, never a part of one.
//
// The temporary name is "~tarvik-PID-N.tmp~". Scripts pick files for import
// by patterns, and "*" or "*.*" match any name; the patterns that select
// export files name their types' extensions (*.srw, *.sr?, *.bin), which a
// name ending in ".tmp~" matches neither itself nor through the 8.3 short
// name that Windows matches as well (its extension is "TMP").
#pragma once

#include <cstdio>
#include <string>

// One file being written. What is left unfinished when it goes out of
// scope is closed, and a temporary file removed.
struct AsideFile {
    std::string target;  // the name the file has once complete
    std::string aside;   // where it is written meanwhile; empty when in place
    std::FILE* stream = nullptr;
    bool utf8 = false;  // both names are UTF-8 whatever the system's code page

    AsideFile() = default;
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;
    ~AsideFile();
};

// The temporary name `open_aside` gives the next file for `target`.
std::string aside_name(const std::string& target, unsigned long number);

// Opens `stream` for `target`: a temporary file beside it when a rename can
// put it in the target's place; otherwise the target itself, as writing
// in place always did (through a link, into a device, or refused for a file
// closed to writing). False, with nothing made, when it cannot be opened.
// With `utf8`, `target` is spelled in UTF-8 and opened through the
// platform's UTF-8 file services.
bool open_aside(AsideFile& file, const std::string& target, bool utf8 = false);

// Closes the stream and, when `written` says every write went through and
// the close did too, puts the file in place. Otherwise nothing is left: the
// temporary file is removed, and a file written in place too.
bool finish_aside(AsideFile& file, bool written);
