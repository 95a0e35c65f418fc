// A file read whole into memory, for the readers that take a file's bytes
// and give a record: they are called on bytes in memory by their tests and
// fuzz targets, and on a file through this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How the caller spells a path: as the system spells file names, or in
// UTF-8 as the wide edition names the files it finds (see for_each_file).
enum class PathSpelling { SYSTEM, UTF8 };

// The bytes of the file at `path`. False with `error` set ("can't open file
// "PATH"" or "error reading file "PATH".", the path as given) when it
// cannot be opened or read.
bool read_whole_file(const char* path, PathSpelling spelling, std::string& bytes,
                     std::string& error);

// Sets `error` to why the file named `shown` is refused, as the readers of
// such files say it: `file "PATH", line N: REASON`, the line left out when
// it is 0. Gives false, for the reader to give.
bool refuse_file(std::string& error, std::string_view shown, std::size_t line,
                 const std::string& reason);
