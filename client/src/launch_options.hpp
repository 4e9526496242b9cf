// The command line: LaunchOptions, the hand-written parser with its exact error texts, and
// plan_startup, every check of the command line that ends the program before it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "engine/app/time.hpp"
#include "harrowfen/map_layout.hpp"

namespace harrowfen_client {

struct LaunchOptions {
    std::optional<std::string> server;
    std::optional<std::string> name;
    std::optional<std::string> screenshot;
    std::optional<std::string> movement_tuning;
    std::optional<float> screenshot_after;
    std::optional<std::uint32_t> screenshot_count;
    std::optional<float> screenshot_interval;
    bool log_fps = false;
    bool offline_playground = false;
    std::optional<harrowfen_shared::MapKind> quick;
};

// A command-line error: the program prints `message` on standard error and ends with status 101.
struct LaunchError {
    std::string message;
};
inline constexpr int launch_error_status = 101;

// Reads the arguments after the program's name, left to right; the first bad one is reported.
std::variant<LaunchOptions, LaunchError> parse_options(std::span<const std::string> args);

// The command line after every check that can end the program with status 101. All of them
// run before the window or any thread exists, in this order of precedence: the options, the
// quick mode's name, the screenshot delay.
struct StartupPlan {
    LaunchOptions options;
    std::optional<engine::app::Nanos> screenshot_delay;  // present with --screenshot
};
std::variant<StartupPlan, LaunchError> plan_startup(std::span<const std::string> args);

// The strict number forms the options accept; the error is the short reason appended to the
// option's message.
std::variant<std::uint32_t, std::string> parse_count(const std::string& text);
std::variant<float, std::string> parse_seconds(const std::string& text);

}  // namespace harrowfen_client
