// Dynamic libraries and executables: where they land and what their
// manifests say.
#include <gtest/gtest.h>

#include "orcaref_testing.h"

namespace {

using namespace orcaref_testing;

// Each test starts from two libraries on disk: app.pbl with the application entry app (type 0),
// and ui.pbl with w_main stored twice, as type 7 and as type 11. The paths are relative to the
// current directory.
class Outputs : public OrcarefTest {
protected:
    void SetUp() override {
        OrcarefTest::SetUp();
        std::filesystem::create_directories("libs");
        ASSERT_EQ(create("libs/app.pbl"), 0);
        ASSERT_EQ(create("libs/ui.pbl"), 0);
        ASSERT_EQ(import("libs/app.pbl", "app", 0, "global type app from application\r\n"), 0);
        ASSERT_EQ(import("libs/ui.pbl", "w_main", 7, window_source("w_main")), 0);
        // Shares its name with the window above. The manifests expected below list w_main as type
        // 7 alone, so this entry shows that binary parts get no entry line.
        ASSERT_EQ(import("libs/ui.pbl", "w_main", 11, "bitmap"), 0);
    }

    // The library count is taken from the vector, so a test provokes a mismatch simply by passing
    // too many or too few flags. The build's own flags are fixed at 3, which the manifest repeats.
    std::int32_t build_executable(const std::vector<std::int32_t>& flags,
                                  std::vector<std::string>* link_messages = nullptr) {
        return PBORCA_ExecutableCreate(session_, "app.exe", "app.ico", nullptr,
                                       link_messages != nullptr ? collect_link : nullptr,
                                       link_messages, flags.data(),
                                       static_cast<std::int32_t>(flags.size()), 3);
    }

    // `user_data` is the vector handed to build_executable; each text is copied into it and so
    // outlives the message.
    static void TARVIK_WINAPI collect_link(OrcaLinkMessage* message, void* user_data) {
        static_cast<std::vector<std::string>*>(user_data)->push_back(message->message_text);
    }
};

TEST_F(Outputs, DynamicLibraryLandsBesideItsLibrary) {
    // Backslash in, forward slash out: the manifest repeats the name as given, while the file
    // lands at the resolved path.
    ASSERT_EQ(PBORCA_DynamicLibraryCreate(session_, "libs\\ui.pbl", "ui.pbr", 0), 0);
    EXPECT_EQ(read_file("libs/ui.pbd"),
              "orcaref dynamic library\n"
              "library: libs\\ui.pbl\n"
              "pbr: ui.pbr\n"
              "flags: 0\n"
              "entry: w_main 7 compiled\n");
    // 257 is 256 + 1, so both bits are set and the extension becomes .dll.
    ASSERT_EQ(PBORCA_DynamicLibraryCreate(session_, "libs/app.pbl", nullptr, 257), 0);
    EXPECT_EQ(read_file("libs/app.dll"),
              "orcaref dynamic library\n"
              "library: libs/app.pbl\n"
              "pbr: (none)\n"
              "flags: 257\n"
              "entry: app 0 compiled\n");
    // Flag 1 is just one of the two bits of 257, so this build writes a .pbd. The empty pbr name
    // is accepted like a null one.
    ASSERT_EQ(PBORCA_DynamicLibraryCreate(session_, "libs/app.pbl", "", 1), 0);
    EXPECT_TRUE(std::filesystem::exists("libs/app.pbd"));
}

TEST_F(Outputs, DynamicLibraryRefusesUncompiledEntriesAndMissingLibraries) {
    // The import reports -11 yet leaves the entry stored uncompiled, which is what the next call
    // trips over.
    ASSERT_EQ(import("libs/ui.pbl", "w_bad", 7, window_source("w_bad", "w_none")), -11);
    EXPECT_EQ(PBORCA_DynamicLibraryCreate(session_, "libs/ui.pbl", nullptr, 0), -11);
    EXPECT_EQ(error_text(), "entry \"w_bad\" (type 7) of library \"libs/ui.pbl\" is not compiled");
    EXPECT_FALSE(std::filesystem::exists("libs/ui.pbd"));
    EXPECT_EQ(PBORCA_DynamicLibraryCreate(session_, "libs/none.pbl", nullptr, 0), -2);
}

TEST_F(Outputs, ExecutableManifestNamesEverythingThatWentIn) {
    ASSERT_EQ(set_list({"libs/app.pbl", "libs/ui.pbl"}), 0);
    ASSERT_EQ(PBORCA_SessionSetCurrentAppl(session_, "libs/app.pbl", "app"), 0);
    ExeInfo info{};
    info.company_name = "Acme";
    // The line break must come out as a backslash and an n, so that a value cannot spill onto a
    // manifest line of its own.
    info.product_version = "1.0\n";
    ASSERT_EQ(PBORCA_SetExeInfo(session_, &info), 0);
    // Flag 0 puts app.pbl's entries into the executable; flag 1 leaves ui.pbl with its library
    // line and no entry lines.
    ASSERT_EQ(build_executable({0, 1}), 0);
    EXPECT_EQ(read_file("app.exe"),
              "orcaref executable\n"
              "application: libs/app.pbl app\n"
              "icon: app.ico\n"
              "pbr: (none)\n"
              "flags: 3\n"
              "library: libs/app.pbl 0\n"
              "library: libs/ui.pbl 1\n"
              "entry: libs/app.pbl app 0\n"
              "company_name: Acme\n"
              "product_name: (none)\n"
              "description: (none)\n"
              "copyright: (none)\n"
              "file_version: (none)\n"
              "file_version_num: (none)\n"
              "product_version: 1.0\\n\n"
              "product_version_num: (none)\n"
              "manifest_info: (none)\n");
}

TEST_F(Outputs, ExecutableWithoutVersionInformationSaysNone) {
    ASSERT_EQ(set_list({"libs/ui.pbl"}), 0);
    ASSERT_EQ(build_executable({0}), 0);
    const std::string manifest = read_file("app.exe");
    EXPECT_NE(manifest.find("application: (none) (none)\n"), std::string::npos);
    // Searching for both lines as one text proves that nothing stands between them, so the type 11
    // entry was left out.
    EXPECT_NE(manifest.find("entry: libs/ui.pbl w_main 7\ncompany_name: (none)\n"),
              std::string::npos);
}

TEST_F(Outputs, LinkErrorsGoToTheCallbackOnlyForIncludedLibraries) {
    ASSERT_EQ(import("libs/ui.pbl", "w_bad", 7, window_source("w_bad", "w_none")), -11);
    ASSERT_EQ(set_list({"libs/app.pbl", "libs/ui.pbl"}), 0);
    std::vector<std::string> messages;
    // With flag 1 the broken entry of ui.pbl is not linked in, so it neither fails the build nor
    // reaches the callback.
    ASSERT_EQ(build_executable({0, 1}, &messages), 0);
    EXPECT_TRUE(messages.empty());

    // The build above succeeded and left its file; without this removal the last check could not
    // tell whether the failing build wrote one.
    std::filesystem::remove("app.exe");
    EXPECT_EQ(build_executable({0, 0}, &messages), -11);
    EXPECT_EQ(messages,
              std::vector<std::string>{"link error: entry w_bad of libs/ui.pbl is not compiled"});
    EXPECT_EQ(error_text(), messages[0]);
    EXPECT_FALSE(std::filesystem::exists("app.exe"));
}

TEST_F(Outputs, ExecutableNeedsAMatchingLibraryList) {
    // No list has been set yet: that is reported before the count is compared, so the answer is -7
    // rather than -1.
    EXPECT_EQ(build_executable({0}), -7);
    ASSERT_EQ(set_list({"libs/ui.pbl"}), 0);
    EXPECT_EQ(build_executable({0, 0}), -1);
    EXPECT_EQ(error_text(), "library count 2 does not match the library list of 1");
    // Setting an application outside the list succeeds; the build is where the two are compared.
    ASSERT_EQ(PBORCA_SessionSetCurrentAppl(session_, "libs/app.pbl", "app"), 0);
    EXPECT_EQ(build_executable({0}), -7);
    EXPECT_EQ(error_text(), "application library \"libs/app.pbl\" is not in the library list");
    // Clears the application, so that the next failure can come from the output path alone.
    ASSERT_EQ(PBORCA_SessionSetCurrentAppl(session_, nullptr, nullptr), 0);
    EXPECT_EQ(PBORCA_ExecutableCreate(session_, "no/such/dir/app.exe", nullptr, nullptr, nullptr,
                                      nullptr, std::vector<std::int32_t>{0}.data(), 1, 0),
              -4);
}

}  // namespace
