// The raid's world: the map scene of the joined layout, the fog for its kind of map and the one
// report to the server that the raid is loaded.
#pragma once

#include "engine/app/app.hpp"
#include "harrowfen/map_layout.hpp"

namespace harrowfen_client::raid::world {

inline constexpr float raid_fog_density = 0.032f;
inline constexpr float playground_fog_density = 0.006f;

[[nodiscard]] float fog_density_for(harrowfen_shared::MapKind kind);

// RaidSet::Spawn: queues the map of ActiveRaid with RaidEntity on every piece, sets the main
// camera's fog density for the map's kind and sends LoadedIntoRaid. Without exactly one fog the
// fog is left alone (with a warning) and the rest still happens, so the server still hears that
// the raid is loaded.
void spawn_raid_world(engine::app::SystemContext& ctx);

struct WorldPlugin {
    void build(engine::app::App& app) const;
};

}  // namespace harrowfen_client::raid::world
