// The IDE's solution format: NAME.pbsln names the projects of a solution,
// NAME.pbproj is one project, a target with its application and library
// list. Both are XML, UTF-8 behind a byte-order mark:
//
//   <Solution><Projects Default="app.pbproj"><Project Path="app.pbproj"/>...
//
//   <Project>
//     <Application Name="app"/>
//     <DeployConfigurations OutputDirectory="Build\bin">      (first generation)
//       <DeployConfiguration Name="p_app_exe" Path="app.pbl\p_app_exe.srj"/>
//     </DeployConfigurations>
//     <Libraries AppEntry="app.pbl">
//       <Library Path="app.pbl"/><Library Path="..\common\common.pbl"/>
//     </Libraries>
//     <Sources><Source Path="app.pbl\app.sra"/>...</Sources>  (first generation)
//   </Project>
//
// Paths are given as written (backslashes, blanks, "..", absolute ones,
// letter case), relative to the file's folder; other elements and
// attributes are passed over. A file that is not such a document is
// refused with its path, the line and the reason.
//
// Every text is UTF-8, as the file holds it, on every system. In the wide
// edition that is how the program spells entry and file names already:
// open what a path names with the `*_utf8` file services of platform.h. In
// the 8-bit edition a caller must first spell a text in the system's 8-bit
// form (utf8_to_system_text of source/import_encoding.h), which on Windows
// is the ANSI code page and refuses a character that page lacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "source/whole_file.h"

struct DeployConfiguration {
    std::string name;
    std::string path;  // the project object (NAME.srj) that builds it
};

struct Project {
    std::string application;                 // Application Name
    std::string application_library;         // Libraries AppEntry
    std::vector<std::string> libraries;      // Library Path, in list order
    bool lists_sources = false;              // a Sources element is there
    std::vector<std::string> sources;        // Source Path, in file order
    bool has_deploy_configurations = false;  // a DeployConfigurations element is there
    std::string output_directory;            // its OutputDirectory, empty when absent
    std::vector<DeployConfiguration> deploy_configurations;
};

struct Solution {
    std::vector<std::string> projects;  // Project Path, in file order
    std::string default_project;        // Projects Default, empty when absent
};

// Reads a project from the bytes of a file; `shown` names it in `error`.
// Refused: what is not XML, a root other than Project, a missing or
// repeated Application (with its Name) or Libraries (with its AppEntry), and
// a Library, Source or DeployConfiguration without its Path (or Name) or
// with an empty one.
bool read_project(std::string_view bytes, std::string_view shown, Project& project,
                  std::string& error);

// Reads a solution the same way. Refused: what is not XML, a root other
// than Solution, a missing or repeated Projects element, a Project without
// its Path or with an empty one.
bool read_solution(std::string_view bytes, std::string_view shown, Solution& solution,
                   std::string& error);

// The same for the file at `path`, spelled as `spelling` says and named in
// `error` as given.
bool read_project_file(const char* path, PathSpelling spelling, Project& project,
                       std::string& error);
bool read_solution_file(const char* path, PathSpelling spelling, Solution& solution,
                        std::string& error);
