/*
 * Gives the player a body in a joined raid and keeps the server informed about it.
 * spawn_local_player queues a Character when a raid is joined; on the Raid screen SendPlayerState
 * looks that Character up, turns it into a message through report_of and pose_of, and sends it
 * over NetworkBridge. The server's positions are body centres and Character's are feet, so 0.85 m
 * is subtracted at the spawn and added in each report.
 */
#include "raid/player.hpp"

#include <cmath>

#include "engine/log/log.hpp"
#include "engine/scene/finite.hpp"
#include "engine/scene/transform.hpp"
#include "movement/tuning.hpp"
#include "net/bridge.hpp"
#include "raid/raid.hpp"
#include "session.hpp"

namespace harrowfen_client::raid::player {

using harrowfen_shared::MovementPose;
using movement::Character;

// The first match wins, and the movement states come before the flags: a sliding body that is also
// crouched is reported as Sliding.
MovementPose pose_of(const Character& body) {
    if (std::holds_alternative<movement::Sliding>(body.state)) {
        return MovementPose::Sliding;
    }
    if (std::holds_alternative<movement::Airborne>(body.state)) {
        return MovementPose::Airborne;
    }
    if (std::holds_alternative<movement::WallClimbing>(body.state)) {
        return MovementPose::WallClimbing;
    }
    if (std::holds_alternative<movement::Mantling>(body.state)) {
        return MovementPose::Mantling;
    }
    if (body.crouched) {
        return MovementPose::Crouching;
    }
    return body.sprinting ? MovementPose::Sprinting : MovementPose::Standing;
}

harrowfen_shared::client_message::ReportPlayerState report_of(const Character& body) {
    return {.position = {body.position.x, body.position.y + centre_above_feet, body.position.z},
            .yaw = body.yaw,
            .pitch = body.pitch,
            .held_instance_id = std::nullopt,
            .velocity = {body.velocity.x, body.velocity.y, body.velocity.z},
            .pose = pose_of(body)};
}

void spawn_local_player(engine::app::SystemContext& ctx) {
    static const auto log = engine::log::logger("harrowfen_client::raid::player");
    const auto* raid = ctx.resource<session::ActiveRaid>();
    const auto& tuning = ctx.required_resource<movement::MovementTuning>();
    if (raid == nullptr) {
        return;
    }
    const auto& s = raid->spawn_position;
    const glm::vec3 feet{s.x, s.y - centre_above_feet, s.z};
    // Checked before anything is queued, so that no NaN or infinity gets into the simulated body
    // or the reports made from it.
    if (!engine::scene::finite(feet) || !std::isfinite(raid->spawn_yaw)) {
        log->warn("raid {} has a spawn point ({}, {}, {}) or yaw {} that is not a number: no body",
                  raid->raid_id, s.x, s.y, s.z, raid->spawn_yaw);
        return;
    }
    ctx.commands.spawn(Character::spawned(feet, raid->spawn_yaw, tuning),
                       engine::scene::Transform::from_translation(feet), RaidEntity{});
}

void SendPlayerState::operator()(engine::app::SystemContext& ctx) {
    const auto body = ctx.world.single<Character>();
    if (!body) {
        return;
    }
    // It starts at 0, so the first frame with a body reports at once. With frames of 0.02 s it
    // then goes 0.05, 0.03, 0.01, -0.01, which is a report every third frame.
    countdown -= ctx.time().delta_secs();
    if (countdown > 0.0f) {
        return;
    }
    countdown = report_interval;
    ctx.required_resource<net::NetworkBridge>().send(
        report_of(ctx.world.required_get<Character>(*body)));
}

void PlayerPlugin::build(engine::app::App& app) const {
    using engine::app::system;
    app.add_systems(engine::app::Stage::Update,
                    system(spawn_local_player, "spawn_local_player").in_set(RaidSet::Spawn));
    app.add_systems(engine::app::Stage::Update,
                    system(SendPlayerState{}, "send_player_state")
                        .run_if(engine::app::in_state(session::Screen::Raid)));
}

}  // namespace harrowfen_client::raid::player
