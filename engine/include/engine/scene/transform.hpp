// Placement in space: the local Transform and the GlobalTransform propagated through the
// hierarchy in PostUpdate by TransformPlugin. Coordinates: y up, -z forward, metres.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/app/app.hpp"
#include "engine/ecs/world.hpp"

namespace engine::scene {

struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    static Transform from_translation(glm::vec3 t) { return Transform{t}; }
    [[nodiscard]] glm::mat4 matrix() const;
    // Turns the transform so that its -Z axis points at target, with +Y toward up.
    [[nodiscard]] Transform looking_at(glm::vec3 target, glm::vec3 up) const;
    // Rotation whose -Z axis points along direction, with +Y toward up.
    static glm::quat looking_to(glm::vec3 direction, glm::vec3 up);
};

struct GlobalTransform {
    glm::mat4 matrix{1.0f};
    [[nodiscard]] glm::vec3 translation() const { return glm::vec3(matrix[3]); }
};

// Rewrites GlobalTransform of every entity with a Transform from its parent chain. Entities
// whose parent has no Transform are placed as roots.
void propagate_transforms(ecs::World& world);

// PostUpdate system set in which transforms are propagated. PostUpdate work that needs world
// positions orders itself after it with chain(set(SceneSet::PropagateTransforms), ...), which
// holds whether that work's plugin is added before or after TransformPlugin.
enum class SceneSet { PropagateTransforms };

// Runs propagate_transforms in PostUpdate, in SceneSet::PropagateTransforms. RenderPlugin adds
// it; an app without rendering adds it alone.
struct TransformPlugin {
    void build(app::App& app) const;
};

}  // namespace engine::scene
