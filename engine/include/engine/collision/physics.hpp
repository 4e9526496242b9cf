// Colliders on entities: a BoxCollider placed by the entity's GlobalTransform is mirrored into
// the one CollisionWorld of the Physics resource, in PostUpdate after transforms propagate
// (after scene::SceneSet::PropagateTransforms, whichever plugin is added first), so colliders
// spawned during a frame are seen by the next frame's fixed steps.
#pragma once

#include <unordered_map>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/app/app.hpp"
#include "engine/collision/collision_world.hpp"

namespace engine::collision {

// A static solid box; its half extents are scaled by the entity's transform scale.
struct BoxCollider {
    glm::vec3 half_extents{0.5f};
};

// What a collider was last placed from.
struct ColliderSource {
    glm::mat4 matrix{1.0f};
    glm::vec3 half_extents{0.0f};
};

// Resource: the world every query sees.
struct Physics {
    CollisionWorld world;
    std::unordered_map<ecs::Entity, ColliderId> colliders;
    std::unordered_map<ecs::Entity, ColliderSource> sources;
};

// Adds, moves and removes boxes so the world matches the BoxCollider entities. Takes write
// access to Physics (marking it changed) only in a frame in which a collider came, went, moved
// or changed its half extents.
void sync_colliders(ecs::World& world);

struct PhysicsPlugin {
    void build(app::App& app) const;
};

}  // namespace engine::collision
