/*
 * Builds the surroundings of a joined raid in a single system of the Spawn set. It queues the map
 * from ActiveRaid's layout, sets the fog density that suits the kind of map, and then reports to
 * the server.
 */
#include "raid/world.hpp"

#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "map_render.hpp"
#include "net/bridge.hpp"
#include "raid/raid.hpp"
#include "session.hpp"

namespace harrowfen_client::raid::world {

// Any kind other than Playground gets the raid density, which is the thicker one.
float fog_density_for(harrowfen_shared::MapKind kind) {
    return kind == harrowfen_shared::MapKind::Playground ? playground_fog_density
                                                         : raid_fog_density;
}

void spawn_raid_world(engine::app::SystemContext& ctx) {
    static const auto log = engine::log::logger("harrowfen_client::raid::world");
    engine::ecs::World& w = ctx.world;
    const auto* raid = ctx.resource<session::ActiveRaid>();
    // Without a raid nothing is reported either.
    if (raid == nullptr) {
        return;
    }
    map_render::spawn_map_layout(ctx.commands, map_render::asset_stores_of(w), raid->layout,
                                 RaidEntity{});
    // Only the falloff is replaced; the fog's other settings stay as they were.
    if (const auto fog = w.single<engine::render::DistanceFog>()) {
        w.required_get<engine::render::DistanceFog>(*fog).falloff =
            engine::render::FogExponentialSquared{fog_density_for(raid->layout.kind)};
    } else {
        log->warn("no single fogged camera: the raid keeps the fog it has");
    }
    ctx.required_resource<net::NetworkBridge>().send(
        harrowfen_shared::client_message::LoadedIntoRaid{});
}

void WorldPlugin::build(engine::app::App& app) const {
    app.add_systems(
        engine::app::Stage::Update,
        engine::app::system(spawn_raid_world, "spawn_raid_world").in_set(RaidSet::Spawn));
}

}  // namespace harrowfen_client::raid::world
