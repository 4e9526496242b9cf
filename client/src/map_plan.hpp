// What a map layout becomes, without ECS or GL: the pieces with their placement and whether
// they collide, the sun, and the pieces left out; map_render builds the scene from it, and the
// body's tests collide with it alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/collision/collision_world.hpp"
#include "harrowfen/map_layout.hpp"

namespace harrowfen_client::map_render {

// A loot container's half extents in metres; it stands on the ground.
inline constexpr glm::vec3 loot_container_half_extents{0.45f, 0.45f, 0.30f};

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

}  // namespace harrowfen_client::map_render
