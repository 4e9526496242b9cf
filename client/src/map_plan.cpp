/*
 * Plans a map as plain data, with no side effects. plan_map looks at each entry of the layout and
 * adds either a piece or a line of text saying why it was left out, so one bad entry does not stop
 * the rest. collision_world_of goes through the same plan and keeps the colliding pieces, so
 * colliders come from the same placements as the drawn scene.
 */
#include "map_plan.hpp"

#include <cmath>
#include <cstddef>

#include <fmt/format.h>

#include "engine/scene/finite.hpp"

namespace harrowfen_client::map_render {

using engine::scene::finite;
using harrowfen_shared::MapBoxKind;
using harrowfen_shared::MapKind;

namespace {

// Kinds 0 and 6 are scenery the body walks through.
bool solid(MapBoxKind kind) {
    // Every other kind collides, including a value this code has no name for.
    return kind != MapBoxKind::Kind0 && kind != MapBoxKind::Kind6;
}

// A box from the server is built only with finite numbers and positive sizes.
bool buildable(const harrowfen_shared::MapBox& b) {
    // The sizes need both tests, since infinity is greater than zero. base_y and the angle may be
    // negative.
    return finite({b.x, b.z, b.base_y, b.size_x, b.size_z, b.height, b.angle_degrees}) &&
           b.size_x > 0.0f && b.size_z > 0.0f && b.height > 0.0f;
}

// The raid ground is a thin slab whose top is 0.01 m above y = 0.
glm::vec3 ground_half_extents(float size) {
    return {size / 2.0f, 0.01f, size / 2.0f};
}

}  // namespace

// The turn is about the box's centre, so base_y is the height of the underside before turning.
// With base_y 1 and height 3 the centre is at y = 2.5 and the half height is 1.5, which spans 1 to
// 4 at angle 0.
BoxPlacement place_box(const harrowfen_shared::MapBox& b) {
    return BoxPlacement{{b.x, b.base_y + b.height / 2.0f, b.z},
                        glm::angleAxis(glm::radians(b.angle_degrees), glm::vec3(1.0f, 0.0f, 0.0f)),
                        {b.size_x / 2.0f, b.height / 2.0f, b.size_z / 2.0f}};
}

MapPlan plan_map(const harrowfen_shared::MapLayout& layout) {
    MapPlan plan;
    const bool size_ok = std::isfinite(layout.size) && layout.size > 0.0f;
    // Zero stands in for a bad size so that nan or infinity cannot reach the light's coordinates
    // below.
    const float s = size_ok ? layout.size : 0.0f;
    if (!size_ok) {
        plan.skipped.push_back(
            fmt::format("map size {} is not a positive number; built as 0", layout.size));
    }
    const glm::quat upright{1.0f, 0.0f, 0.0f, 0.0f};

    // The ground has one corner at the origin and extends along positive x and z: size 100 gives
    // centre (50, 0, 50) and half extents of 50. Other map kinds get no ground piece.
    if (layout.kind == MapKind::Raid && size_ok) {
        plan.pieces.push_back(
            {.kind = PieceKind::Ground,
             .placement = {{s / 2.0f, 0.0f, s / 2.0f}, upright, ground_half_extents(s)},
             .collides = true});
    }
    for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
        const auto& b = layout.boxes[i];
        if (!buildable(b)) {
            // The index counts within layout.boxes; it differs from the position in plan.pieces,
            // which also holds the ground and lacks skipped boxes.
            plan.skipped.push_back(fmt::format(
                "map box {} skipped: position ({}, {}, {}), size ({}, {}, {}), angle {}", i, b.x,
                b.base_y, b.z, b.size_x, b.height, b.size_z, b.angle_degrees));
            continue;
        }
        plan.pieces.push_back({.kind = PieceKind::Box,
                               .box_kind = b.kind,
                               .placement = place_box(b),
                               .collides = solid(b.kind)});
    }
    for (const auto& c : layout.loot_containers) {
        if (!finite({c.x, c.z})) {
            plan.skipped.push_back(fmt::format("loot container {} skipped: position ({}, {})",
                                               c.container_id, c.x, c.z));
            continue;
        }
        // Containers have a fixed size, so only x and z needed checking. A centre height equal to
        // the half height puts the underside at y = 0.
        plan.pieces.push_back({.kind = PieceKind::LootContainer,
                               .placement = {{c.x, loot_container_half_extents.y, c.z},
                                             upright,
                                             loot_container_half_extents},
                               .collides = true});
    }
    for (const auto& z : layout.extraction_zones) {
        if (!finite({z.x, z.z, z.size_x, z.size_z}) || z.size_x <= 0.0f || z.size_z <= 0.0f) {
            plan.skipped.push_back(
                fmt::format("extraction zone \"{}\" skipped: position ({}, {}), size ({}, {})",
                            z.name, z.x, z.z, z.size_x, z.size_z));
            continue;
        }
        // A translucent box 2.5 m tall standing on the ground, which the body walks through.
        plan.pieces.push_back(
            {.kind = PieceKind::ExtractionZone,
             .placement = {{z.x, 1.25f, z.z}, upright, {z.size_x / 2.0f, 1.25f, z.size_z / 2.0f}},
             .collides = false});
    }
    // The offset from the map's centre is fixed, so the light falls at the same angle on every map
    // size. Size 100 gives position (80, 60, 70) and target (50, 0, 50).
    plan.light = {.position = {s / 2.0f + 30.0f, 60.0f, s / 2.0f + 20.0f},
                  .target = {s / 2.0f, 0.0f, s / 2.0f},
                  .warm = layout.kind == MapKind::Raid};
    return plan;
}

engine::collision::CollisionWorld collision_world_of(const harrowfen_shared::MapLayout& layout) {
    engine::collision::CollisionWorld world;
    // The loop's reference to the pieces member keeps the temporary plan alive until the loop
    // ends. The plan's skipped lines are dropped here without being logged.
    for (const MapPiece& piece : plan_map(layout).pieces) {
        if (piece.collides) {
            const BoxPlacement& p = piece.placement;
            world.add_box({p.center, p.rotation, p.half_extents});
        }
    }
    return world;
}

}  // namespace harrowfen_client::map_render
