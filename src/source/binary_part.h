// OBJECT.bin, beside the source of an object with a binary part (OLE data)
// in the IDE's solution format: a small library file of one entry. Its
// entry block and the chain of data blocks it starts are read; nothing else
// of the file is looked at:
//
//   "ENT*", an 8-byte version, the offset of the first data block (32 bits,
//   little-endian), the part's size in bytes (32 bits), a time (32 bits), a
//   comment length (16 bits), the name's length in bytes (16 bits), the
//   name (UTF-16LE, NUL included)
//   "DAT*", the offset of the next block (32 bits, 0 ends the chain), the
//   count of bytes the block carries (16 bits), those bytes
//
// The part is the data of the chain in order. In a workspace's export file
// the same part travels as text behind the entry's text, which is what the
// import hands the ORCA library as the entry of type "bin": see
// binary_section_text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "source/whole_file.h"

struct BinaryPart {
    std::string name;  // the entry's name in the file, UTF-8 ("u_ole.bin")
    std::uint32_t time = 0;
    std::string data;  // the part's bytes
};

// Reads the bytes of a .bin file; `shown` names it in `error`. The entry is
// the first "ENT*" of the file. Refused, with the offset where it helps: no
// entry block, or one that the file cuts short; a name that is not UTF-16
// ending in NUL; an entry with a comment (a binary part has none); a chain
// whose block lies outside the file, does not start with "DAT*", carries
// more bytes than the file holds, comes back to a block already read (or
// overlaps one), or whose bytes add up to other than the part's size.
// Nothing outside `bytes` is ever read.
bool read_binary_part(std::string_view bytes, std::string_view shown, BinaryPart& part,
                      std::string& error);

// The same for the file at `path`, spelled as `spelling` says.
bool read_binary_part_file(const char* path, PathSpelling spelling, BinaryPart& part,
                           std::string& error);

// A data line carries at most this many bytes of the part.
inline constexpr std::size_t BINARY_LINE_BYTES = 1996;

// The part as the binary data section of a workspace's export file, each
// line ending in CR LF, the last one too, as the export-file reader takes it
// from the section's marker to the file's end:
//
//   Start of PowerBuilder Binary Data Section : Do NOT Edit
//   0C<name><blank>           C: the name's bytes summed, modulo 16, one
//                             upper-case hexadecimal digit
//   2C<groups>                per BINARY_LINE_BYTES bytes of the part: each
//                             4-byte group as the 8 lower-case hexadecimal
//                             digits of its little-endian 32-bit value; C:
//                             the line's values summed, modulo 16
//   1C<name><blank>           C as in the begin line
//   End of PowerBuilder Binary Data Section : No Source Expected After This Point
//
// `name` is the file's name (OBJECT.bin), spelled as the entry's name is
// (UTF-8 in the wide edition, the system's 8-bit form in the other). A part
// whose size is not a multiple of 4 has its last group completed with zero
// bytes.
std::string binary_section_text(std::string_view name, std::string_view data);
