// Helpers of the whole-program tests: the client binary run as a child process, what it printed
// and its status; the screenshots it saved; and the unit tests' scratch directories.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support.hpp"

namespace harrowfen_e2e {

using harrowfen_test::ScratchDir;

struct ProcessResult {
    int status = -1;  // exit status, or -1 when killed or not started
    std::string out;
    std::string err;
    double seconds = 0.0;
};

// Runs the program with the arguments in `working_directory`, killing it after
// `timeout_seconds`.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& working_directory, double timeout_seconds);

// A program started in the background, its output collected when it is waited for.
struct BackgroundProcess {
    int pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};
// `environment` holds "NAME=value" texts set for the program on top of this process's own.
BackgroundProcess start_process(const std::string& program, const std::vector<std::string>& args,
                                const std::string& working_directory,
                                const std::vector<std::string>& environment = {});
ProcessResult wait_process(BackgroundProcess& process, double timeout_seconds);

// A colour as 8-bit sRGB bytes.
struct Rgb {
    int r, g, b;
};
// The bytes of a colour given as sRGB fractions, as the screen shows it.
Rgb srgb_bytes(float r, float g, float b);

// A PNG file as RGBA bytes, row by row from the top; empty (0 x 0) when it cannot be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    Picture() = default;
    explicit Picture(const std::filesystem::path& path);
    // The pixel's red, green, blue and alpha bytes.
    const unsigned char* at(int x, int y) const;
    // Whether the pixel is colour c, give or take 2 per channel.
    bool is(int x, int y, Rgb c) const;
    // Pixels of the rectangle [x0, x1) x [y0, y1) whose colour differs between two pictures.
    std::size_t differences(const Picture& other, int x0, int y0, int x1, int y1) const;
};

// Pixels of the rectangle [x0, x1) x [y0, y1) whose red, green and blue bytes pass `test`.
std::size_t count_pixels(const Picture& shot, int x0, int y0, int x1, int y1,
                         const std::function<bool(int r, int g, int b)>& test);

}  // namespace harrowfen_e2e
