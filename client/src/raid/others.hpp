// Teammates and zombies as the snapshots list them: one simple body per id, spawned when an id
// first appears, moved smoothly toward its latest entry and despawned when the id is gone.
// Remote bodies are drawn only; they have no colliders.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/app.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace harrowfen_client::raid::others {

inline constexpr float crouched_height_scale = 0.6f;
inline constexpr float smoothing_rate = 10.0f;  // per second: t = min(rate * dt, 1)

// Id -> body root. An entry may name an entity that is gone (after a teardown); the sync treats
// it as absent.
struct Visuals {
    std::unordered_map<std::uint32_t, engine::ecs::Entity> zombies;
    std::unordered_map<std::uint32_t, engine::ecs::Entity> teammates;
};

// Shared by every body; made once at start-up.
struct VisualAssets {
    engine::draw::Handle<engine::render::Mesh> body_mesh;
    engine::draw::Handle<engine::render::Mesh> visor_mesh;
    engine::draw::Handle<engine::render::StandardMaterial> zombie_material;
    engine::draw::Handle<engine::render::StandardMaterial> flagged_zombie_material;
    engine::draw::Handle<engine::render::StandardMaterial> teammate_material;
    engine::draw::Handle<engine::render::StandardMaterial> visor_material;
};

// Where a body root is heading: feet position (metres), yaw about +y (radians) and the
// vertical scale.
struct Smoothed {
    glm::vec3 target_position{0.0f};
    float target_yaw = 0.0f;
    float target_height_scale = 1.0f;
};

// The state flag whose material a zombie body shows.
struct ZombieVisual {
    bool state_flag = false;
};

// Start-up: the six shared assets, then VisualAssets.
void setup_other_visuals(engine::app::SystemContext& ctx);
// RaidSet::Clear: forgets every body (despawn_raid_entities removes them).
void clear_others(engine::app::SystemContext& ctx);

// Queues one body (root with RaidEntity and Smoothed on its target, then the body part with
// `material` as its first child and the visor as its second) and returns its reserved root.
engine::ecs::Entity spawn_other(engine::ecs::Commands& commands, const VisualAssets& assets,
                                engine::draw::Handle<engine::render::StandardMaterial> material,
                                glm::vec3 position, float yaw);

// Brings the bodies in line with LatestSnapshot. Each id is handled once per snapshot, with its
// last record; a record whose position or yaw is not finite is skipped with a warning and its
// body, if any, stays where it is heading.
struct SyncOthers {
    void operator()(engine::app::SystemContext& ctx);

    std::unordered_map<std::uint32_t, std::size_t> last_index_;  // scratch, reused
    std::unordered_set<std::uint32_t> seen_;                     // scratch, reused
};

// Moves every body root toward its Smoothed targets by t = min(10 * dt, 1).
void smooth_others(engine::app::SystemContext& ctx);

// Run condition of the sync: LatestSnapshot changed, or a raid was just joined (its bodies were
// cleared, so the snapshot already held must be shown again).
engine::app::Condition snapshot_or_raid_changed();

struct OthersPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::raid::others
