/*
 * Works through a ScreenshotPlan with a single timer that is set again after each shot. Each time
 * it runs out, capture_screenshots either queues the next shot under a numbered name or, once all
 * are taken, asks the program to exit.
 */
#include "screenshots.hpp"

#include <cstdio>

#include "engine/render/screenshot.hpp"
#include "launch_options.hpp"

namespace harrowfen_client {

namespace {
constexpr double after_last_shot_secs = 2.0;
}

std::string screenshot_file_name(const std::string& path, std::uint32_t count,
                                 std::uint32_t number) {
    if (count == 1) {
        return path;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A dot in a directory name does not count either: "out.d/shot" has its dot at 3 and its last
    // component at 6, so shot 2 becomes "out.d/shot-2.png".
    const std::size_t dot = path.find_last_of('.');
    // A dot that is the first character of the final component (".hidden") starts no extension.
    const bool has_extension = dot != std::string::npos && dot > start;
    const std::string stem = has_extension ? path.substr(0, dot) : path;
    return stem + "-" + std::to_string(number) + ".png";
}

void capture_screenshots(engine::app::SystemContext& ctx) {
    auto& plan = ctx.required_resource_mut<ScreenshotPlan>();
    plan.timer.tick(ctx.time().delta);
    if (!plan.timer.finished()) {
        return;
    }
    // Reached only after the wait that follows the last shot, which leaves that shot time to be
    // written.
    if (plan.taken == plan.count) {
        ctx.write(engine::app::AppExit{0});
        return;
    }
    // Raised before the name is made, so shots are numbered from 1.
    plan.taken += 1;
    const bool last = plan.taken == plan.count;
    const auto next = engine::app::duration_from_secs(last ? after_last_shot_secs
                                                           : static_cast<double>(plan.interval));
    if (const auto* error = std::get_if<engine::app::DurationError>(&next)) {
        // The shot of this frame is not taken: the program ends as for a bad command line.
        std::fprintf(stderr, "%s\n", error->message.c_str());
        ctx.write(engine::app::AppExit{launch_error_status});
        return;
    }
    ctx.commands.spawn(
        engine::render::ScreenshotRequest{screenshot_file_name(plan.path, plan.count, plan.taken)});
    plan.timer = engine::app::Timer{std::get<engine::app::Nanos>(next)};
}

}  // namespace harrowfen_client
