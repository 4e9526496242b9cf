/*
 * Keeps the boxes in the collision world in step with entities that have both a BoxCollider and a
 * GlobalTransform. Each run first compares the world with the matrix and half extents last applied
 * per entity, collecting removals and placements, and takes write access only if there are any.
 * The plugin chains this after transform propagation, so boxes are built from the current frame's
 * matrices.
 */
#include "engine/collision/physics.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "engine/scene/transform.hpp"

namespace engine::collision {

namespace {

// Splits the matrix into translation, column lengths and rotation. The lengths scale the half
// extents: 0.5 along a column of length 2 becomes 1.0.
Box placed_box(glm::vec3 half_extents, const glm::mat4& m) {
    const glm::vec3 axes[3] = {glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2])};
    const glm::vec3 scale{glm::length(axes[0]), glm::length(axes[1]), glm::length(axes[2])};
    Box box;
    box.center = glm::vec3(m[3]);
    box.half_extents = half_extents * scale;
    // A zero-length column would divide by zero below, so such a box keeps its default rotation
    // and has zero extent on that axis.
    if (scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f) {
        box.rotation =
            glm::quat_cast(glm::mat3(axes[0] / scale.x, axes[1] / scale.y, axes[2] / scale.z));
    }
    return box;
}

bool same_box(const Box& a, const Box& b) {
    return a.center == b.center && a.rotation == b.rotation && a.half_extents == b.half_extents;
}

// Bitwise, so a transform holding NaN counts as unchanged rather than as moved every frame.
template <class T>
bool same_bits(const T& a, const T& b) {
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits are what is compared
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

void sync_colliders(ecs::World& world) {
    // Look before writing: write access would mark Physics changed in every frame.
    const Physics& seen = world.required_resource<Physics>();
    // Collected first because erasing from the map during the loop would invalidate its iterator.
    std::vector<ecs::Entity> gone;
    for (const auto& [entity, id] : seen.colliders) {
        if (!world.has<BoxCollider>(entity) || !world.has<scene::GlobalTransform>(entity)) {
            gone.push_back(entity);
        }
    }
    std::vector<std::pair<ecs::Entity, ColliderSource>> placed;
    for (auto [entity, collider, global] : world.view<BoxCollider, scene::GlobalTransform>()) {
        const auto it = seen.sources.find(entity);
        if (it == seen.sources.end() || !same_bits(it->second.matrix, global.matrix) ||
            !same_bits(it->second.half_extents, collider.half_extents)) {
            placed.emplace_back(entity, ColliderSource{global.matrix, collider.half_extents});
        }
    }
    if (gone.empty() && placed.empty()) {
        return;
    }

    Physics& physics = world.required_resource_mut<Physics>();
    for (ecs::Entity e : gone) {
        physics.world.remove(physics.colliders[e]);
        physics.colliders.erase(e);
        physics.sources.erase(e);
    }
    for (const auto& [entity, source] : placed) {
        const Box box = placed_box(source.half_extents, source.matrix);
        auto it = physics.colliders.find(entity);
        if (it == physics.colliders.end()) {
            // Different sources can give the same box: half extent 1 at scale 1 equals 0.5 at
            // scale 2. The collider is then left untouched.
            physics.colliders.emplace(entity, physics.world.add_box(box));
        } else if (const auto current = physics.world.box(it->second);
                   !current || !same_box(*current, box)) {
            physics.world.set_box(it->second, box);
        }
        // Stored even when the box was equal; otherwise the bits would differ again next run and
        // force write access every frame.
        physics.sources[entity] = source;
    }
}

void PhysicsPlugin::build(app::App& app) const {
    app.init_resource<Physics>();
    // Colliders are placed from world transforms, so they follow the propagation set wherever
    // TransformPlugin configures it, before or after this plugin.
    app.add_systems(
        app::Stage::PostUpdate,
        app::chain(app::set(scene::SceneSet::PropagateTransforms),
                   app::system([](app::SystemContext& ctx) { sync_colliders(ctx.world); },
                               "sync_colliders")));
}

}  // namespace engine::collision
