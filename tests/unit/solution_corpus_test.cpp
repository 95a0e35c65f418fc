// The readers of the solution format against the real thing: the shared
// corpus holds an application kept both as a workspace's export (2017/) and
// in the solution format (2025-solution/). Skipped when the corpus is not
// in TARVIK_CORPUS or beside the repository.
#include "source/binary_part.h"
#include "source/export_file.h"
#include "source/solution_source.h"
#include "target/solution_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// The shared corpus, from TARVIK_CORPUS or beside the repository; empty when
// it is not there.
fs::path corpus() {
    const char* named = std::getenv("TARVIK_CORPUS");
    const fs::path path =
        named != nullptr && *named != '\0' ? fs::path(named) : fs::path(TARVIK_DEFAULT_CORPUS);
    std::error_code error;
    return fs::is_directory(path / "2017", error) && fs::is_directory(path / "2025-solution", error)
               ? path
               : fs::path();
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The application kept in both formats: the solution's pfc_u_oc.bin must
// give the binary section of the workspace's export of pfc_u_oc, byte for
// byte, and what the export-file reader takes of it.
TEST(SolutionCorpus, TheSolutionsBinGivesTheWorkspaceExportsSection) {
    const fs::path root = corpus();
    if (root.empty()) GTEST_SKIP() << "no corpus (TARVIK_CORPUS or ../shared/corpus)";
    const fs::path bin = root / "2025-solution" / "pfc libs" / "pfcmain.pbl" / "pfc_u_oc.bin";
    const fs::path sru = root / "2017" / "pfcmain" / "pfc_u_oc.sru";
    BinaryPart part;
    std::string error;
    ASSERT_TRUE(read_binary_part(file_bytes(bin), bin.string(), part, error)) << error;
    EXPECT_EQ(part.name, "pfc_u_oc.bin");
    const std::string section = binary_section_text("pfc_u_oc.bin", part.data);

    const std::string exported = file_bytes(sru);
    const std::size_t marker = exported.find(BINARY_SECTION_MARKER);
    ASSERT_NE(marker, std::string::npos);
    EXPECT_EQ(section, exported.substr(marker));

    ExportDocument document;
    ASSERT_EQ(read_export_file(sru.string().c_str(), document), 1);
    ASSERT_NE(document.binary_section, nullptr);
    EXPECT_EQ(section, document.binary_section);
}

// The 8-bit edition refuses a character the system's 8-bit form lacks: on
// Windows the ANSI code page; on POSIX it is UTF-8, which lacks none.
bool refused_for_the_code_page(const std::string& error) {
#ifdef _WIN32
    return error.ends_with("a character the system's 8-bit form lacks");
#else
    (void)error;
    return false;
#endif
}

// Every header-less source of the solution reads in both editions, every
// project and the solution too.
TEST(SolutionCorpus, EverySourceReadsInBothEditions) {
    const fs::path root = corpus();
    if (root.empty()) GTEST_SKIP() << "no corpus (TARVIK_CORPUS or ../shared/corpus)";
    std::size_t sources = 0;
    std::size_t refused = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "2025-solution")) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || entry.path().extension().string().size() != 4 ||
            !entry.path().extension().string().starts_with(".sr"))
            continue;
        SCOPED_TRACE(path);
        const std::string bytes = file_bytes(entry.path());
        ExportDocument document;
        WideExportDocument wide_document;
        std::string error;
        EXPECT_TRUE(read_wide_solution_source(path, bytes, path, {}, wide_document, error))
            << error;
        ++sources;
        const bool narrow = read_solution_source(path, bytes, path, {}, document, error);
        if (!narrow && refused_for_the_code_page(error)) {
            ++refused;
            continue;
        }
        EXPECT_TRUE(narrow) << error;
        EXPECT_EQ(document.entry_name, entry.path().stem().string());
    }
    EXPECT_GE(sources, 800u);
    // The IDE writes U+FEFF into a project object's settings
    // (p_powerclient.srj), a character no ANSI code page spells.
    EXPECT_LE(refused, 2u);
}

// Every project of the solution gives its libraries, and every source it
// lists lies in one of their folders, as the path says.
TEST(SolutionCorpus, TheSolutionAndEveryProjectRead) {
    const fs::path root = corpus();
    if (root.empty()) GTEST_SKIP() << "no corpus (TARVIK_CORPUS or ../shared/corpus)";
    const fs::path folder = root / "2025-solution";
    Solution solution;
    std::string error;
    ASSERT_TRUE(read_solution(file_bytes(folder / "PFC.pbsln"), "PFC.pbsln", solution, error))
        << error;
    EXPECT_EQ(solution.default_project, "generic_pfc_app.pbproj");
    ASSERT_EQ(solution.projects.size(), 6u);
    EXPECT_EQ(solution.projects[1], "peat demo app.pbproj");
    for (const std::string& name : solution.projects) {
        SCOPED_TRACE(name);
        Project project;
        ASSERT_TRUE(read_project(file_bytes(folder / name), name, project, error)) << error;
        EXPECT_FALSE(project.application.empty());
        EXPECT_NE(std::find(project.libraries.begin(), project.libraries.end(),
                            project.application_library),
                  project.libraries.end());
        EXPECT_TRUE(project.lists_sources);
        EXPECT_TRUE(project.has_deploy_configurations);
        for (std::string source : project.sources) {
            std::replace(source.begin(), source.end(), '\\', '/');
            EXPECT_TRUE(fs::is_regular_file(folder / source)) << source;
        }
    }
    Project examples;
    ASSERT_TRUE(read_project(file_bytes(folder / "pfc examples.pbproj"), "p", examples, error));
    EXPECT_EQ(examples.libraries.size(), 16u);
    EXPECT_EQ(examples.libraries[6], "pfc libs\\pfeapsrv.pbl");
}

}  // namespace
