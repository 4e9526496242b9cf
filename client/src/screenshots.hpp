// Timed screenshots: wait, take `count` shots `interval` apart, wait 2 s more, end the program.
#pragma once

#include <cstdint>
#include <string>

#include "engine/app/app.hpp"

namespace harrowfen_client {

struct ScreenshotPlan {
    std::string path;
    engine::app::Timer timer;
    std::uint32_t count = 1;
    float interval = 1.0f;  // seconds, converted when used
    std::uint32_t taken = 0;
};

// The file of shot `number` (from 1): the path itself for a single shot, otherwise the path
// less its extension with "-{number}.png" appended.
std::string screenshot_file_name(const std::string& path, std::uint32_t count,
                                 std::uint32_t number);

// Per-frame system: advances the plan, queues the screenshot requests and writes the exit
// message after the last one. A bad interval ends the program with status 101.
void capture_screenshots(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client
