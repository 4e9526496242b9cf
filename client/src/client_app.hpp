// Start-up: checks the command line (plan_startup, launch_options.hpp), then puts the application
// together in its fixed order and runs it.
#pragma once

#include <span>
#include <string>

#include "engine/app/app.hpp"
#include "launch_options.hpp"

namespace harrowfen_client {

inline constexpr const char* default_server_url = "ws://127.0.0.1:8080/ws";
inline constexpr const char* default_tuning_path = "client/movement.toml";
inline constexpr const char* window_title = "Harrowfen";

enum class Display { Window, Headless };

// Adds the framework's plugins, the client's plugins, resources and start-up systems to app
// in the start-up order. Headless builds the same application without a window or GPU.
void build_client(engine::app::App& app, const StartupPlan& plan, Display display);

// The whole program: returns the process exit status.
int run_client(std::span<const std::string> args);

// Ends the process with `status` once the logs are written out, without running static
// destructors: the detached network thread may still be closing its connection with the
// loggers and OpenSSL's global state, which those destructors would tear down under it. In a
// build with AddressSanitizer, LeakSanitizer's check runs first, as it would at a normal exit.
[[noreturn]] void end_process(int status);

// Start-up system of --playground: requests the offline playground screen.
void start_offline_playground(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client
