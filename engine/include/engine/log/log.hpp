// Logging set-up: one named spdlog logger per module target, filtered by SPDLOG_LEVEL.
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace engine::log {

// Returns the logger for a module target such as "harrowfen_client::net", creating it on
// first use. Loggers write to standard error; their levels follow SPDLOG_LEVEL (for example
// "info,harrowfen_client::net=debug"), read once by init() and applied to loggers made later.
// Safe to call from any thread.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// Reads SPDLOG_LEVEL once. Calling it again does nothing; logger() calls it itself.
void init();

// Writes out whatever every logger still holds; for a process about to end without running its
// static destructors. Safe to call from any thread.
void flush_all();

}  // namespace engine::log
