/*
 * Builds local matrices and facing rotations from a Transform, and turns the entity hierarchy into
 * world matrices. The plugin runs the propagation in PostUpdate; it starts at entities whose
 * direct parent has no Transform and writes each result to GlobalTransform, multiplying parent by
 * child on the way down.
 */
#include "engine/scene/transform.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::scene {

glm::mat4 Transform::matrix() const {
    return glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation) *
           glm::scale(glm::mat4(1.0f), scale);
}

glm::quat Transform::looking_to(glm::vec3 direction, glm::vec3 up) {
    // The rotation's columns are the new X, Y and Z axes, so with +Z pointing backwards, local -Z
    // ends up along `direction`.
    const glm::vec3 back = -glm::normalize(direction);
    glm::vec3 right = glm::cross(up, back);
    if (glm::dot(right, right) < 1e-12f) {
        // Looking straight along up: any right-hand axis will do.
        right = std::abs(back.y) < 0.9f ? glm::cross(glm::vec3(0, 1, 0), back) : glm::vec3(1, 0, 0);
    }
    right = glm::normalize(right);
    const glm::vec3 true_up = glm::cross(back, right);
    return glm::quat_cast(glm::mat3(right, true_up, back));
}

Transform Transform::looking_at(glm::vec3 target, glm::vec3 up) const {
    Transform t = *this;
    t.rotation = looking_to(target - translation, up);
    return t;
}

void propagate_transforms(ecs::World& world) {
    // Depth-first from every root, so children always see their parent's new matrix.
    std::vector<std::pair<ecs::Entity, glm::mat4>> stack;
    for (auto [e, local] : world.view<Transform>()) {
        const auto parent = world.parent_of(e);
        // A parent without a Transform cuts the chain: the child counts as a root and its local
        // matrix is its world matrix.
        if (parent && world.has<Transform>(*parent)) {
            continue;
        }
        stack.emplace_back(e, local.matrix());
    }
    while (!stack.empty()) {
        auto [e, matrix] = stack.back();
        stack.pop_back();
        if (auto* global = world.get<GlobalTransform>(e)) {
            global->matrix = matrix;
        } else {
            // Inserted only now, after the view loop has ended, so no component is added while
            // iterating.
            world.insert(e, GlobalTransform{matrix});
        }
        for (ecs::Entity child : world.children_of(e)) {
            if (const auto* local = world.get<Transform>(child)) {
                stack.emplace_back(child, matrix * local->matrix());
            }
        }
    }
}

void TransformPlugin::build(app::App& app) const {
    app.add_systems(app::Stage::PostUpdate,
                    app::system([](app::SystemContext& ctx) { propagate_transforms(ctx.world); },
                                "propagate_transforms")
                        .in_set(SceneSet::PropagateTransforms));
}

}  // namespace engine::scene
