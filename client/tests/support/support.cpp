/*
 * Gives tests a private directory on disk and edited copies of the built-in tuning text.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "movement/tuning.hpp"

namespace harrowfen_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view name)
    : path_(fs::temp_directory_path() /
            ("harrowfen_test_" + std::to_string(::getpid()) + "_" + std::string(name))) {
    // Process ids are reused, so a directory kept by an earlier failed run may have this name.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    if (!::testing::Test::HasFailure()) {
        // The error-code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
}

std::string ScratchDir::write(std::string_view file, std::string_view contents) const {
    const fs::path path = path_ / file;
    // The temporary stream closes at the end of this statement, so the file is written before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

std::string edited_tuning(
    std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
    std::string text(harrowfen_client::movement::BUILT_IN_TUNING_TEXT);
    for (const auto& [from, to] : changes) {
        // Only the first match is replaced, and later changes search the text as already edited.
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

}  // namespace harrowfen_test
