// Shared by the orcaref tests: a scratch directory that is also the current
// directory, an open session, and thin wrappers that turn the C exports'
// buffers and callbacks into strings and vectors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "exports.h"

namespace orcaref_testing {

// Binary mode keeps "\r\n" and other control bytes as they lie in the file, so tests can compare
// exact bytes on Windows too. A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The smallest source the tests need: window_source("w_a") gives "global type w_a from window" and
// "end type", each line ended by "\r\n".
inline std::string window_source(const std::string& name, const std::string& ancestor = "window") {
    return "global type " + name + " from " + ancestor + "\r\nend type\r\n";
}

struct Listed {
    std::string name;
    int type = 0;
    std::string comment;
    std::int32_t size = 0;
    std::int32_t create_time = 0;
};

// Matches the callback type of PBORCA_LibraryDirectory; user_data must point to a vector of
// Listed. Name and comment are copied into strings, so the result does not depend on how long the
// record lives.
inline void TARVIK_WINAPI collect_listed(OrcaDirEntry* entry, void* user_data) {
    static_cast<std::vector<Listed>*>(user_data)->push_back(
        Listed{entry->entry_name, entry->entry_type, entry->comment, entry->entry_size,
               entry->create_time});
}

struct Message {
    std::string text;
    std::uint32_t line = 0;
};

inline void TARVIK_WINAPI collect_messages(OrcaCompileMessage* message, void* user_data) {
    static_cast<std::vector<Message>*>(user_data)->push_back(
        Message{message->message_text, message->line});
}

// Runs in a fresh directory that is the current one, with one open session.
class OrcarefTest : public ::testing::Test {
protected:
    // The previous directory is saved before anything changes, since TearDown has to return to it.
    // The random suffix keeps parallel runs of the same test apart. The session is opened last, so
    // that relative library names resolve inside the new directory, and the assertion skips the
    // test body when no session was opened.
    void SetUp() override {
        previous_directory_ = std::filesystem::current_path();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::temp_directory_path() /
                     ("orcaref_" + std::string(test->test_suite_name()) + "_" + test->name() + "_" +
                      std::to_string(std::random_device{}()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
        session_ = PBORCA_SessionOpen();
        ASSERT_NE(session_, 0);
    }

    // The order matters: the session is closed and the directory left before it is removed,
    // because Windows does not delete open files or a current directory.
    void TearDown() override {
        PBORCA_SessionClose(session_);
        std::filesystem::current_path(previous_directory_);
        std::filesystem::remove_all(directory_);
    }

    std::int32_t create(const char* library, const char* comment = "") {
        return PBORCA_LibraryCreate(session_, library, comment);
    }

    // Without a vector both the callback and its user_data are null, so collect_messages never
    // runs with a null target. The size passed is the string's length, without its terminating
    // zero.
    std::int32_t import(const char* library, const std::string& name, int type,
                        const std::string& source, std::vector<Message>* messages = nullptr,
                        const char* comment = nullptr) {
        return PBORCA_CompileEntryImport(session_, library, name.c_str(), type, comment,
                                         source.data(), static_cast<std::int32_t>(source.size()),
                                         messages != nullptr ? collect_messages : nullptr,
                                         messages);
    }

    // Gives the entry's source, or the result code in angle brackets, such as "<-3>", so that a
    // failed export shows up in a comparison of strings. The length comes from source_size and not
    // from a terminating zero; the buffer starts out full of 'x', so bytes the export did not
    // write stand out. Sources must fit its 65536 bytes.
    std::string exported(const char* library, const std::string& name, int type) {
        std::vector<char> buffer(1 << 16, 'x');
        const std::int32_t result =
            PBORCA_LibraryEntryExport(session_, library, name.c_str(), type, buffer.data(),
                                      static_cast<std::int32_t>(buffer.size()));
        if (result != 0) return "<" + std::to_string(result) + ">";
        OrcaEntryInfo info{};
        PBORCA_LibraryEntryInformation(session_, library, name.c_str(), type, &info);
        return std::string(buffer.data(), static_cast<std::size_t>(info.source_size));
    }

    std::vector<Listed> listing(const char* library) {
        std::vector<Listed> listed;
        PBORCA_LibraryDirectory(session_, library, nullptr, 0, collect_listed, &listed);
        return listed;
    }

    // Joins name and type, as in "w_a/1", because entries of different types may share a name.
    std::vector<std::string> listed_names(const char* library) {
        std::vector<std::string> names;
        for (const Listed& entry : listing(library)) {
            names.push_back(entry.name + "/" + std::to_string(entry.type));
        }
        return names;
    }

    // An entry counts as compiled when its object size is above 0. The record starts zeroed, so a
    // lookup that fills in nothing gives false.
    bool compiled(const char* library, const std::string& name, int type) {
        OrcaEntryInfo info{};
        PBORCA_LibraryEntryInformation(session_, library, name.c_str(), type, &info);
        return info.object_size > 0;
    }

    std::string error_text() {
        char buffer[512];
        PBORCA_SessionGetError(session_, buffer, sizeof buffer);
        return buffer;
    }

    std::int32_t set_list(const std::vector<const char*>& libraries) {
        return PBORCA_SessionSetLibraryList(session_, libraries.data(),
                                            static_cast<std::int32_t>(libraries.size()));
    }

    std::filesystem::path directory_;
    std::filesystem::path previous_directory_;
    OrcaHandle session_ = 0;
};

}  // namespace orcaref_testing
