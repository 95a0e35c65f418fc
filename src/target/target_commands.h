// The commands that take their libraries from a target file: create them,
// make them the library list, set the application, import their sources.
// Library names in a target file are relative to the file's directory.
#pragma once

#include <string>

#include "engine/params.h"

// What "target set app" collects; a later value replaces an earlier one.
struct AppSettings {
    std::string library_path;  // the target directory, a backslash and the applib value
    std::string name;
};

// What "target import" hands to each library of the list.
struct TargetImport {
    std::string source_directory;  // without a trailing separator
    int options;                   // import options of the objects
};

// An application name longer than this is refused.
inline constexpr std::size_t APP_NAME_LIMIT = 260;
// The application library path, its terminator and a reserve fit this buffer.
inline constexpr std::size_t APP_LIBRARY_PATH_SIZE = 4096;

// Handlers of read_target_file (see target/target_file.h).
// "liblist" values: creates each library that does not exist yet.
int create_target_library(int keyword, const std::string& value,
                          const std::string& target_directory, void* user_data);
// "liblist" values: one library-list line each.
int add_target_library(int keyword, const std::string& value,
                       const std::string& target_directory, void* user_data);
// "appname" and "applib" values into the AppSettings at `user_data`.
int take_target_application(int keyword, const std::string& value,
                            const std::string& target_directory, void* user_data);
// "liblist" values ending in ".pbl": imports the objects of the library's
// PBG file in the TargetImport's source directory.
int import_target_library(int keyword, const std::string& value,
                          const std::string& target_directory, void* user_data);

// target create lib TARGET-FILE
int target_create_lib_command(ParamList& params);
// target set liblist TARGET-FILE
int target_set_liblist_command(ParamList& params);
// target set app TARGET-FILE
int target_set_app_command(ParamList& params);
// target import TARGET-FILE, SOURCE-DIRECTORY
int target_import_command(ParamList& params);
// target import any TARGET-FILE, SOURCE-DIRECTORY: missing libraries and
// export files are passed over.
int target_import_any_command(ParamList& params);
