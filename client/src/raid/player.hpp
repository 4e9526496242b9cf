// The local player in a raid: the first-person body spawned at the raid's spawn point, and its
// state reported to the server at most every 0.05 s while the Raid screen is shown.
#pragma once

#include "engine/app/app.hpp"
#include "harrowfen/protocol.hpp"
#include "movement/character.hpp"

namespace harrowfen_client::raid::player {

// Positions exchanged with the server are body centres, this far above the feet (metres).
inline constexpr float centre_above_feet = 0.85f;
inline constexpr float report_interval = 0.05f;  // seconds

// The pose the server is told for a body; crouched wins over sprinting.
[[nodiscard]] harrowfen_shared::MovementPose pose_of(const movement::Character& body);

// The report for a body: its simulated feet plus 0.85 m, its look angles, velocity and pose.
[[nodiscard]] harrowfen_shared::client_message::ReportPlayerState report_of(
    const movement::Character& body);

// RaidSet::Spawn: queues the Character at ActiveRaid's spawn point less 0.85 m, facing the
// spawn yaw, with RaidEntity. A spawn point or yaw that is not finite spawns no body (warned).
void spawn_local_player(engine::app::SystemContext& ctx);

// Per frame on the Raid screen. The countdown lives for the program: frames without exactly
// one body leave it as it is; when it runs out one report goes out and it is set (not added) to
// 0.05 s, so a long frame sends one report and lateness is never caught up.
struct SendPlayerState {
    float countdown = 0.0f;  // seconds
    void operator()(engine::app::SystemContext& ctx);
};

struct PlayerPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::raid::player
