// Local transforms, their propagation through the hierarchy, and the plugin's place in PostUpdate.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/scene/transform.hpp"

using namespace engine::scene;

TEST(Transform, PropagatesThroughTheHierarchy) {
    engine::ecs::World w;
    const auto root = w.spawn_with(Transform::from_translation({0, 1.6f, 0}));
    const auto child = w.spawn_with(Transform::from_translation({1, 0, 0}));
    const auto untransformed = w.spawn();
    const auto grandchild = w.spawn_with(Transform::from_translation({0, 0, -2}));
    w.set_parent(child, root);
    w.set_parent(untransformed, child);
    w.set_parent(grandchild, untransformed);
    w.get<Transform>(root)->rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    propagate_transforms(w);
    const glm::vec3 p = w.get<GlobalTransform>(child)->translation();
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.6f, 1e-6f);
    EXPECT_NEAR(p.z, -1.0f, 1e-6f);
    // A parent without a transform breaks the chain: its child is placed as a root.
    EXPECT_NEAR(w.get<GlobalTransform>(grandchild)->translation().z, -2.0f, 1e-6f);

    const glm::quat q = Transform::looking_to({0.4f, -1.0f, -0.6f}, {0, 1, 0});
    const glm::vec3 forward = q * glm::vec3(0, 0, -1);
    const glm::vec3 expected = glm::normalize(glm::vec3(0.4f, -1.0f, -0.6f));
    EXPECT_NEAR(glm::distance(forward, expected), 0.0f, 1e-5f);
}
