// The ancestor an object's source declares, and an order of objects that
// puts each after its ancestor. Pure functions over texts, so that the
// reader of outside bytes stands alone (and is fuzzed alone).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/ancestry_record.h"

// From source text in an 8-bit form or UTF-8, its lines ending in LF or CR
// LF. Keywords in any letter case, blanks or tabs between the words.
Ancestry ancestry_of_source(std::string_view text);

// From an export file's bytes as they lie on disk: 16-bit text behind the
// mark FF FE is read as such; the UTF-8 mark and the letters "HA" before the
// header change nothing. Bytes that do not decode give no ancestry.
Ancestry ancestry_of_export_bytes(std::string_view bytes);

// From UTF-16LE bytes, as a wide library exports a source.
Ancestry ancestry_of_utf16_bytes(std::string_view bytes);

// Indexes into `objects`, each once: an object comes after its ancestor
// when exactly one object of the list has the ancestor's name (compared
// without regard to ASCII letter case); otherwise the list's own order
// holds, so the order is the earliest in the list that honours every
// ancestor. A name that two objects claim is nobody's ancestor, and a
// cycle of ancestors is taken as written.
std::vector<std::size_t> ancestry_order(const std::vector<Ancestry>& objects);

// Indexes into `entries` (each an entry's own name and the ancestor its
// source names), each once: an entry comes after every entry of the list
// that bears its ancestor's name (compared without regard to ASCII letter
// case), however many do, so that a regeneration meets each ancestor
// already tried. Otherwise the list's own order holds. Where ancestors
// lead round in a cycle, the cycle's earliest entry goes first as soon as
// nothing else can, and the order goes on from there.
std::vector<std::size_t> ancestors_first_order(const std::vector<Ancestry>& entries);
