// Movement tuning: the built-in document and the loader that reads the tuning file over it.
#include "movement/tuning.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/assert.hpp"
#include "engine/log/log.hpp"
#include "harrowfen/utf8.hpp"

extern "C" const unsigned char movement_toml_begin[];
extern "C" const unsigned char movement_toml_end[];

namespace harrowfen_client::movement {

namespace {

// Straight from the linked bytes, so that it is usable before static initialisation is done.
std::string_view embedded_tuning_text() {
    return {reinterpret_cast<const char*>(movement_toml_begin),
            static_cast<std::size_t>(movement_toml_end - movement_toml_begin)};
}

}  // namespace

const std::string_view BUILT_IN_TUNING_TEXT = embedded_tuning_text();

namespace {

constexpr std::size_t max_file_bytes = std::size_t{1024} * 1024;

// The whole file as bytes, or why it could not be had.
struct FileRead {
    std::string text;
    std::optional<std::string> failure;
};

std::string system_message(std::errc code) {
    return std::make_error_code(code).message();
}

// What the C library said went wrong, or a plain input/output error where it said nothing.
std::string last_system_message() {
    return errno != 0 ? std::generic_category().message(errno)
                      : system_message(std::errc::io_error);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

FileRead read_regular_file(const std::string& path) {
    // Asked before opening, so that a FIFO named by mistake is never opened and cannot hang the
    // game waiting for a writer.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        return {.text = {}, .failure = error.message()};
    }
    if (std::filesystem::is_directory(status)) {
        return {.text = {}, .failure = system_message(std::errc::is_a_directory)};
    }
    if (!std::filesystem::is_regular_file(status)) {
        return {.text = {}, .failure = "not a regular file"};
    }
    const std::string too_large = fmt::format("larger than {} bytes", max_file_bytes);
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return {.text = {}, .failure = error.message()};
    }
    if (size > max_file_bytes) {
        return {.text = {}, .failure = too_large};
    }

    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return {.text = {}, .failure = last_system_message()};
    }
    FileRead result;
    std::array<char, 16384> chunk{};
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        result.text.append(chunk.data(), got);
        if (result.text.size() > max_file_bytes) {  // the file grew after its size was taken
            return {.text = {}, .failure = too_large};
        }
        if (got < chunk.size()) {
            if (std::ferror(file.get()) != 0) {
                return {.text = {}, .failure = last_system_message()};
            }
            return result;
        }
    }
}

}  // namespace

const MovementTuning& built_in_tuning() {
    static const MovementTuning tuning = [] {
        const TuningResult decoded = parse_tuning_text(embedded_tuning_text());
        if (!decoded.ok()) {
            engine::core::fatal("the built-in client/movement.toml is invalid: " + decoded.error());
        }
        return decoded.tuning();
    }();
    return tuning;
}

std::string load_tuning_file(const std::string& path, MovementTuning& tuning) {
    FileRead file = read_regular_file(path);
    if (!file.failure && !harrowfen_shared::valid_utf8(file.text)) {
        file.failure = "stream did not contain valid UTF-8";
    }
    if (file.failure) {
        tuning = built_in_tuning();
        return fmt::format("{} not readable ({}); using built-in tuning", path, *file.failure);
    }

    const TuningResult decoded = parse_tuning_text(file.text);
    std::optional<std::string> problem;
    if (!decoded.ok()) {
        problem = decoded.error();
    } else {
        problem = check_tuning(decoded.tuning());
    }
    if (problem) {
        engine::log::logger(tuning_log_target)->warn("{}: {}", path, *problem);
        return fmt::format("ERROR in {}: {} (kept previous tuning)", path, *problem);
    }
    tuning = decoded.tuning();
    return fmt::format("loaded {}", path);
}

}  // namespace harrowfen_client::movement
