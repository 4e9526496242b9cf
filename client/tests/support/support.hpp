// Helpers shared by the client's tests: scratch directories and the built-in tuning text with
// edits.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/app/time.hpp"

namespace harrowfen_test {

inline constexpr engine::app::Nanos frame_time = 16'666'666;  // one frame at 60 Hz

// A fresh, empty directory for one test's files. Its name holds `name` and this process's id,
// so test processes running side by side, from this checkout or another, never share one. It
// is removed when it goes out of scope, unless the test has failed: then it stays for a look.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view file) const { return path_ / file; }
    // Writes `contents` byte for byte to `file` in the directory; returns the file's path.
    std::string write(std::string_view file, std::string_view contents) const;

private:
    std::filesystem::path path_;
};

// The built-in tuning text with exact pieces of text replaced; a piece that is not there fails
// the test.
std::string edited_tuning(
    std::initializer_list<std::pair<std::string_view, std::string_view>> changes);

}  // namespace harrowfen_test
