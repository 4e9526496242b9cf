// Turns a map layout into the scene the player sees and collides with: meshes, materials,
// static box colliders and one directional light, each entity carrying the caller's marker so
// the caller can remove the whole scene at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/collision/collision_world.hpp"
#include "engine/draw/assets.hpp"
#include "engine/draw/image.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "harrowfen/map_layout.hpp"

namespace harrowfen_client::map_render {

struct AssetStores {
    engine::draw::Assets<engine::render::Mesh>& meshes;
    engine::draw::Assets<engine::render::StandardMaterial>& materials;
    engine::draw::Assets<engine::draw::Image>& images;
};
// The world's stores, which RenderPlugin installs; without them the program stops.
AssetStores asset_stores_of(engine::ecs::World& world);

// Where a map box stands: centred at (x, base_y + height / 2, z), turned about the world x axis
// by its angle (a positive angle raises its -z end).
struct BoxPlacement {
    glm::vec3 center{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 half_extents{0.0f};
};
BoxPlacement place_box(const harrowfen_shared::MapBox& box);

// What a piece of a map is; with the box kind it fixes the piece's mesh and material.
enum class PieceKind : std::uint8_t { Ground, Box, LootContainer, ExtractionZone };

// One piece of a built map. Its placement is both where it is drawn and, when it collides, its
// static collider; the raid ground alone is drawn as a flat square of side 2 * half_extents.x
// at its centre, above a collider slab 0.02 m thick.
struct MapPiece {
    PieceKind kind = PieceKind::Box;
    harrowfen_shared::MapBoxKind box_kind = harrowfen_shared::MapBoxKind::Kind0;  // boxes only
    BoxPlacement placement;
    bool collides = false;
};

// The sun of a map: where it stands, the point it looks at, and whether it is the raid's warm
// light (a playground's is white).
struct MapLight {
    glm::vec3 position{0.0f};
    glm::vec3 target{0.0f};
    bool warm = false;
};

// Everything a layout becomes, without ECS or GL: what the scene builder spawns, what the body
// collides with, and the pieces left out. Layouts come from the server: a box, container or
// zone with a number that is not finite or a size that is not positive is left out with one
// line in `skipped` naming its values, and the rest is planned; a map size that is not a
// positive number is planned as 0 (no ground, the light over the origin).
struct MapPlan {
    std::vector<MapPiece> pieces;  // the raid ground, then boxes, containers, zones, in order
    MapLight light;
    std::vector<std::string> skipped;
};
MapPlan plan_map(const harrowfen_shared::MapLayout& layout);

// The static boxes of a layout's colliding pieces, in plan order, without building its scene.
engine::collision::CollisionWorld collision_world_of(const harrowfen_shared::MapLayout& layout);

// The 128 x 128 grid: a 2 x 2 checker of 64-pixel squares with 2-pixel grey lines, repeating.
engine::draw::Image grid_texture();

// Texture coordinate of a face-UV cuboid vertex: one repeat per 2 m on every face.
glm::vec2 face_uv(glm::vec3 position, glm::vec3 normal);

// The cuboid of the given full extents (metres) with face_uv coordinates.
engine::render::Mesh box_mesh_with_face_uvs(glm::vec3 extents);

// Builds one layout with `mark` applied to every entity it spawns.
void spawn_marked_map_layout(engine::ecs::Commands& commands, const AssetStores& stores,
                             const harrowfen_shared::MapLayout& layout,
                             const std::function<void(engine::ecs::EntityCommands&)>& mark);

// Builds one layout's plan, each entity carrying a copy of `marker`; every skipped piece is
// logged as a warning.
template <class Marker>
void spawn_map_layout(engine::ecs::Commands& commands, const AssetStores& stores,
                      const harrowfen_shared::MapLayout& layout, const Marker& marker) {
    spawn_marked_map_layout(commands, stores, layout,
                            [&marker](engine::ecs::EntityCommands& e) { e.insert(marker); });
}

}  // namespace harrowfen_client::map_render
