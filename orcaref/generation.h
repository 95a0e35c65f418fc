// The two generations of the library are one source built twice: the 8-bit
// one takes and gives texts as the caller's bytes, the wide one (built with
// ORCAREF_WIDE) as UTF-16. Inside, both keep texts as 8-bit strings (the wide
// one as UTF-8, see wide_text.h); this header is where the operations learn
// what crosses the boundary: the records and callbacks of the generation, how
// a text is measured and handed out, and how a path reaches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orca/orca_api.h"

namespace orcaref {

#ifdef ORCAREF_WIDE
inline constexpr bool WIDE_GENERATION = true;
using BoundaryChar = OrcaChar16;
using DirRecord = OrcaDirEntryW;
using DirCallback = OrcaDirCallbackW;
using EntryInfoRecord = OrcaEntryInfoW;
using CompileMessageRecord = OrcaCompileMessageW;
using CompileCallback = OrcaCompileCallbackW;
using LinkMessageRecord = OrcaLinkMessageW;
using LinkCallback = OrcaLinkCallbackW;
#else
inline constexpr bool WIDE_GENERATION = false;
using BoundaryChar = char;
using DirRecord = OrcaDirEntry;
using DirCallback = OrcaDirCallback;
using EntryInfoRecord = OrcaEntryInfo;
using CompileMessageRecord = OrcaCompileMessage;
using CompileCallback = OrcaCompileCallback;
using LinkMessageRecord = OrcaLinkMessage;
using LinkCallback = OrcaLinkCallback;
#endif

using BoundaryText = std::basic_string<BoundaryChar>;

// A kept text as the caller receives it; valid while the result lives.
BoundaryText boundary_text(std::string_view text);
// Its length in the caller's units (bytes, or 16-bit units): what comment
// limits count.
std::size_t boundary_length(std::string_view text);

// A source as it is stored, from the caller's bytes (an even count in the
// wide generation); the size the caller sees, in bytes; and the caller's
// bytes written at `out`, which has room for that size (gives the end).
std::string stored_source(const char* bytes, std::size_t length);
std::size_t boundary_source_size(std::string_view source);
char* write_boundary_source(std::string_view source, char* out);
// What a source length must be a multiple of.
inline constexpr std::size_t SOURCE_UNIT_BYTES = sizeof(BoundaryChar);

// The file system's spelling of a kept path; false when the system's 8-bit
// character set cannot spell it (never in the 8-bit generation).
bool system_spelling(const std::string& text, std::string& spelled);
// A path the file system spelled, as a kept text (for error texts).
std::string kept_spelling(const std::string& spelled);

}  // namespace orcaref
