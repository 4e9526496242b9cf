// A raid drawn by the real renderer in a real window under Xvfb, with no server: the client is
// built in this process, a raid and its snapshot are put in place as the session handler would,
// and the screenshot shows the map, teammates, zombies and the heads-up display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_app.hpp"
#include "e2e_support.hpp"
#include "net/bridge.hpp"
#include "session.hpp"

using namespace harrowfen_e2e;
namespace hs = harrowfen_shared;

namespace {

// A floor with a few boxes; the player stands at (20, 0, 40) facing -z.
hs::MapLayout arena() {
    hs::MapLayout layout{.kind = hs::MapKind::Raid, .size = 60.0f};
    for (int i = 0; i < 4; ++i) {
        layout.boxes.push_back({.kind = hs::MapBoxKind::Kind3,
                                .x = 8.0f + 14.0f * static_cast<float>(i),
                                .z = 12.0f,
                                .size_x = 3.0f,
                                .size_z = 3.0f,
                                .height = 2.5f + static_cast<float>(i)});
    }
    return layout;
}

hs::RaidSnapshot crowd() {
    hs::RaidSnapshot s{.time_remaining = 899.4f, .health = 87.3f};
    // A teammate standing ahead on the right, one crouching ahead on the left.
    s.teammates = {{.player_id = 2, .position = {23.0f, 0.85f, 33.0f}, .yaw = 0.8f},
                   {.player_id = 3,
                    .position = {16.5f, 0.85f, 34.0f},
                    .yaw = -0.5f,
                    .pose = hs::MovementPose::Crouching}};
    // Zombies further on, every third one flagged.
    for (std::uint32_t i = 0; i < 12; ++i) {
        s.zombies.push_back({.zombie_id = i,
                             .x = 12.0f + 1.6f * static_cast<float>(i),
                             .z = 26.0f - static_cast<float>(i % 3),
                             .yaw = 0.3f * static_cast<float>(i),
                             .state_flag = i % 3 == 0});
    }
    return s;
}

// Runs the client in a window on `raid` with `snapshot` already held and returns its
// screenshot after 1.5 s.
Picture render_raid(const ScratchDir& dir, harrowfen_client::session::ActiveRaid raid,
                    hs::RaidSnapshot snapshot, std::vector<hs::TeammateStatus> squad) {
    const std::string shot_path = (dir / "raid.png").string();
    const std::vector<std::string> args = {
        "--name",
        "Ann",
        "--movement-tuning",
        std::string(HARROWFEN_SOURCE_DIR) + "/client/movement.toml",
        "--screenshot",
        shot_path,
        "--screenshot-after",
        "1.5"};
    engine::app::App app;
    harrowfen_client::build_client(
        app, std::get<harrowfen_client::StartupPlan>(harrowfen_client::plan_startup(args)),
        harrowfen_client::Display::Window);
    auto [bridge, ends] = harrowfen_client::net::make_bridge();
    app.insert_resource(std::move(bridge));
    app.insert_resource(std::move(raid));
    app.insert_resource(harrowfen_client::session::LatestSnapshot{std::move(snapshot)});
    app.insert_resource(harrowfen_client::session::TeammateStatuses{std::move(squad)});
    engine::app::request_state(app.world(), harrowfen_client::session::Screen::Raid);
    EXPECT_EQ(app.run(), 0);
    return Picture(shot_path);
}

}  // namespace

TEST(RaidRender, TeammatesZombiesAndTheDisplayOverTheMap) {
    const ScratchDir dir("raid-render");
    const Picture shot = render_raid(
        dir, {.raid_id = "K7Q2", .layout = arena(), .spawn_position = {20.0f, 0.85f, 40.0f}},
        crowd(),
        {{.player_id = 2, .display_name = "Bo", .health = 64.0f},
         {.player_id = 3,
          .display_name = "Cy",
          .disconnected_seconds = 12,
          .kick_votes = 1,
          .kick_votes_needed = 2}});
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 720);
    // Teammate blue and zombie colours in the world view.
    EXPECT_GT(count_pixels(shot, 0, 200, 1280, 720,
                           [](int r, int g, int b) { return b > 150 && b > r + 60 && b > g + 10; }),
              500u);
    EXPECT_GT(count_pixels(shot, 0, 200, 1280, 720,
                           [](int r, int g, int b) { return r > g + 15 && g > b + 15 && r > 120; }),
              100u)
        << "flagged zombies";
    // The status line and the squad list in light text at the left.
    const auto light = [](int r, int g, int b) { return r > 200 && g > 200 && b > 190; };
    EXPECT_GT(count_pixels(shot, 16, 12, 400, 40, light), 100u);
    EXPECT_GT(count_pixels(shot, 16, 650, 500, 704, light), 100u);
    // The white centre dot.
    EXPECT_GT(count_pixels(shot, 638, 358, 642, 362,
                           [](int r, int g, int b) { return r > 240 && g > 240 && b > 240; }),
              8u);
}

TEST(RaidRender, AHostedPlaygroundShowsItsReadOutsBelowTheStatusLine) {
    const ScratchDir dir("raid-render-playground");
    const Picture shot = render_raid(dir,
                                     {.raid_id = "PLAY1",
                                      .layout = hs::MapLayout::playground(),
                                      .spawn_position = {90.0f, 0.85f, 96.0f}},
                                     {.time_remaining = 0.0f, .health = 100.0f}, {});
    ASSERT_EQ(shot.width, 1280);
    const auto light = [](int r, int g, int b) { return r > 200 && g > 200 && b > 190; };
    const auto orange = [](int r, int g, int b) { return r > 180 && g > 90 && g < 160 && b < 90; };
    EXPECT_GT(count_pixels(shot, 16, 12, 400, 40, light), 100u) << "the status line";
    EXPECT_EQ(count_pixels(shot, 16, 12, 300, 44, orange), 0u) << "no speed read-out over it";
    EXPECT_GT(count_pixels(shot, 16, 44, 300, 86, orange), 50u) << "the speed read-out below it";
}
