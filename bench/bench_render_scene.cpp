// Frame time of the real offline playground in a window, split into the whole frame and the
// renderer's own call: the client built with --playground (the course, the sun, fog, the hands
// on the overlay layer, the read-outs), seen from the spawn point. Runs warm-up frames, then
// prints the median, mean and 95th percentile of both and saves a screenshot. The whole-program
// figure is bench/playground_frame_time.sh; the frame without rendering, bench_playground_frame.
//
//   bench_render_scene [--frames N] [--screenshot PATH] [--fog DENSITY]
//
// --fog replaces the playground's fog density (0.006) to see the cost of a raid map's (0.032).
// Run from the source tree under Xvfb with Mesa's software rasteriser to measure what CI
// machines see:
//   xvfb-run -a -s "-screen 0 1280x720x24" env LIBGL_ALWAYS_SOFTWARE=1 bench_render_scene
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cameras.hpp"
#include "client_app.hpp"
#include "engine/app/app.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/window/window.hpp"
#include "harrowfen/map_layout.hpp"
#include "map_render.hpp"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

struct Options {
    int frames = 300;
    std::string screenshot = "render_scene.png";
    std::optional<float> fog;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--frames" && has_value) {
            o.frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--screenshot" && has_value) {
            o.screenshot = argv[++i];
        } else if (arg == "--fog" && has_value) {
            o.fog = std::strtof(argv[++i], nullptr);
        } else {
            std::fprintf(stderr, "unknown or incomplete option: %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::round(p * static_cast<double>(v.size() - 1)));
    return v[i];
}

void report(const char* what, const std::vector<double>& ms) {
    double sum = 0;
    for (const double m : ms) {
        sum += m;
    }
    std::printf("%-7s median %6.2f ms   mean %6.2f ms   p95 %6.2f ms   (%zu frames)\n", what,
                percentile(ms, 0.5), sum / static_cast<double>(ms.size()), percentile(ms, 0.95),
                ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        return 2;
    }
    const std::vector<std::string> args = {"--playground"};
    auto plan = harrowfen_client::plan_startup(args);
    app::App app;
    harrowfen_client::build_client(app, std::get<harrowfen_client::StartupPlan>(plan),
                                   harrowfen_client::Display::Window);

    // Time the renderer's own call as well as the whole frame.
    auto render_ms = std::make_shared<std::vector<double>>();
    auto hook = *app.world().resource<window::RenderHook>();
    app.world().insert_resource(window::RenderHook{
        [hook, render_ms](ecs::World& world, const window::RenderTarget& target) {
            const auto start = Clock::now();
            hook.render(world, target);
            render_ms->push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        },
        hook.release});

    constexpr int warm_up = 20;
    auto frame_ms = std::make_shared<std::vector<double>>();
    app.add_systems(app::Stage::Update, [frame_ms, options, frame = 0,
                                         last = Clock::now()](app::SystemContext& ctx) mutable {
        const auto now = Clock::now();
        if (frame > warm_up) {
            frame_ms->push_back(std::chrono::duration<double, std::milli>(now - last).count());
        }
        last = now;
        ++frame;
        const auto camera = ctx.world.single<harrowfen_client::cameras::MainCamera>();
        if (options.fog && camera) {
            ctx.world.get<render::DistanceFog>(*camera)->falloff.density = *options.fog;
        }
        if (frame == warm_up + options.frames) {
            ctx.commands.spawn(render::ScreenshotRequest{options.screenshot});
        } else if (frame == warm_up + options.frames + 1) {
            ctx.write(app::AppExit{});
        }
    });
    const int code = app.run();
    if (frame_ms->empty()) {
        std::fprintf(stderr, "no frames were drawn\n");
        return code != 0 ? code : 1;
    }
    render_ms->erase(
        render_ms->begin(),
        render_ms->begin() + std::min<std::ptrdiff_t>(warm_up + 1, std::ssize(*render_ms)));
    // The course's share of the draws, and of the colliders, from the plan the scene is built from.
    const auto map_plan =
        harrowfen_client::map_render::plan_map(harrowfen_shared::MapLayout::playground());
    const auto colliding = std::count_if(map_plan.pieces.begin(), map_plan.pieces.end(),
                                         [](const auto& piece) { return piece.collides; });
    std::printf("1280x720, %zu mesh draws, of which %zu map pieces (%td colliding)\n",
                app.world().count<render::Mesh3d>(), map_plan.pieces.size(), colliding);
    report("frame", *frame_ms);
    report("render", *render_ms);
    std::printf("screenshot: %s\n", options.screenshot.c_str());
    return code;
}
