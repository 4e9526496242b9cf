// The rendered raid without a server: the whole client in a window (run it under Xvfb) on a
// generated raid map with 3 teammates and 200 zombies walking in front of the player, a new
// snapshot every third frame (20 Hz at 60 fps). It logs frame times with --log-fps and ends
// with a screenshot. Usage: bench_raid_render <seconds> <screenshot.png> [extra client options]
// bench/raid_frame_time.sh measures the same against the test server, beside the playground.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "client_app.hpp"
#include "generated_map.hpp"
#include "net/bridge.hpp"
#include "session.hpp"

namespace {

harrowfen_shared::RaidSnapshot crowd(float t) {
    harrowfen_shared::RaidSnapshot s{.time_remaining = 900.0f - t, .health = 100.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        s.teammates.push_back(
            {.player_id = 10 + i,
             .position = {94.0f + 6.0f * static_cast<float>(i), 0.85f, 138.0f + std::sin(t)},
             .yaw = t});
    }
    for (std::uint32_t i = 0; i < 200; ++i) {
        const float col = static_cast<float>(i % 20);
        const std::uint32_t line = i / 20;
        const float row = static_cast<float>(line);
        s.zombies.push_back({.zombie_id = 100 + i,
                             .x = 80.0f + 2.0f * col + std::sin(t + row),
                             .z = 128.0f - 3.0f * row,
                             .yaw = t + col,
                             .state_flag = (i + static_cast<std::uint32_t>(t)) % 7 == 0});
    }
    return s;
}

struct Walk {
    int frame = 0;
    void operator()(engine::app::SystemContext& ctx) {
        if (frame++ % 3 == 0) {
            ctx.resource_mut<harrowfen_client::session::LatestSnapshot>()->snapshot =
                crowd(static_cast<float>(ctx.time().elapsed_secs()));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <seconds> <screenshot.png> [client options]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> args = {"--log-fps", "--screenshot", argv[2], "--screenshot-after",
                                     argv[1]};
    args.insert(args.end(), argv + 3, argv + argc);
    auto planned = harrowfen_client::plan_startup(args);
    if (const auto* error = std::get_if<harrowfen_client::LaunchError>(&planned)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        return 2;
    }
    engine::app::App app;
    harrowfen_client::build_client(app, std::get<harrowfen_client::StartupPlan>(planned),
                                   harrowfen_client::Display::Window);
    auto [bridge, ends] = harrowfen_client::net::make_bridge();
    app.insert_resource(std::move(bridge));
    app.insert_resource(
        harrowfen_client::session::ActiveRaid{.raid_id = "BENCH",
                                              .layout = bench::generated_map(400, 200.0f, 7, true),
                                              .spawn_position = {100.0f, 0.85f, 150.0f}});
    app.add_systems(engine::app::Stage::Update, engine::app::system(Walk{}, "walk"));
    engine::app::request_state(app.world(), harrowfen_client::session::Screen::Raid);
    return app.run();
}
