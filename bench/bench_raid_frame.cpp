// CPU time of one raid frame without rendering: the whole client run headless on a raid map
// with 3 teammates and 200 zombies in front of the player (fixed steps, body reports, remote
// body sync and smoothing, the heads-up display, camera, hands, UI layout). A new snapshot
// arrives every frame (the worst case) or every third frame (20 Hz at 60 fps). The rendered
// frame time and peak memory come from bench/raid_frame_time.sh.
#include <benchmark/benchmark.h>

#include <array>

#include "client_app.hpp"
#include "generated_map.hpp"
#include "net/bridge.hpp"
#include "raid/others.hpp"
#include "session.hpp"

namespace {

constexpr engine::app::Nanos frame = 16'666'666;

harrowfen_shared::RaidSnapshot crowd(float shift) {
    harrowfen_shared::RaidSnapshot s{.time_remaining = 900.0f, .health = 100.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        s.teammates.push_back(
            {.player_id = 10 + i,
             .position = {96.0f + 4.0f * static_cast<float>(i) + shift, 0.85f, 140.0f},
             .yaw = 0.3f * shift,
             .pose = harrowfen_shared::MovementPose::Standing});
    }
    for (std::uint32_t i = 0; i < 200; ++i) {
        const float col = static_cast<float>(i % 20);
        const std::uint32_t line = i / 20;
        const float row = static_cast<float>(line);
        s.zombies.push_back(
            {.zombie_id = 100 + i,
             .x = 80.0f + 2.0f * col + shift,
             .z = 130.0f - 3.0f * row,
             .yaw = shift,
             .state_flag = (i + static_cast<std::uint32_t>(shift * 4.0f)) % 7 == 0});
    }
    return s;
}

void BM_RaidFrameHeadless(benchmark::State& state) {
    const int snapshot_every = static_cast<int>(state.range(0));
    const std::vector<std::string> args = {"--name", "Bench", "--movement-tuning",
                                           "client/movement.toml"};
    auto plan = harrowfen_client::plan_startup(args);
    engine::app::App app;
    harrowfen_client::build_client(app, std::get<harrowfen_client::StartupPlan>(plan),
                                   harrowfen_client::Display::Headless);
    auto [bridge, ends] = harrowfen_client::net::make_bridge();
    app.insert_resource(std::move(bridge));
    app.update(0);

    auto layout = bench::generated_map(400, 200.0f, 7, true);
    app.insert_resource(
        harrowfen_client::session::ActiveRaid{.raid_id = "BENCH",
                                              .layout = std::move(layout),
                                              .spawn_position = {100.0f, 0.85f, 150.0f}});
    engine::app::request_state(app.world(), harrowfen_client::session::Screen::Raid);
    const std::array<harrowfen_shared::RaidSnapshot, 2> snapshots{crowd(0.0f), crowd(0.5f)};
    int n = 0;
    // `ends` by name: clang 14 cannot capture a structured binding implicitly.
    auto step = [&, &ends = ends] {
        if (n % snapshot_every == 0) {
            app.world().resource_mut<harrowfen_client::session::LatestSnapshot>()->snapshot =
                snapshots[static_cast<std::size_t>(n / snapshot_every) % 2];
        }
        app.update(frame);
        ++n;
        while (ends.commands.try_pop()) {
        }
    };
    for (int i = 0; i < 120; ++i) {
        step();
    }
    for (auto _ : state) {
        step();
    }
    state.counters["bodies"] =
        static_cast<double>(app.world().count<harrowfen_client::raid::others::Smoothed>());
}
BENCHMARK(BM_RaidFrameHeadless)
    ->Arg(1)
    ->Arg(3)
    ->ArgName("snapshot_every")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
