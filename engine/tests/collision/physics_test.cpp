// Entity colliders mirrored into the collision world.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/collision/physics.hpp"
#include "engine/scene/transform.hpp"

using namespace engine::collision;
using engine::scene::Transform;
using engine::scene::TransformPlugin;

// Follows one box through spawn, move and despawn, with an update after each step, because the
// collision world only catches up with the entities during an update.
TEST(Physics, CollidersFollowTheirEntities) {
    engine::app::App app;
    app.add_plugin(TransformPlugin{});
    app.add_plugin(PhysicsPlugin{});
    auto& w = app.world();
    Transform tilted = Transform::from_translation({0, 1, 0});
    tilted.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    tilted.scale = {2, 1, 1};
    const auto box = w.spawn_with(tilted, BoxCollider{{1, 0.5f, 1}});
    app.update(0);

    const Physics& physics = *w.resource<Physics>();
    ASSERT_EQ(physics.world.size(), 1u);
    // Copies the box out, so the checks below describe the first update whatever later updates do
    // to the stored one.
    const Box placed = *physics.world.box(physics.colliders.at(box));
    EXPECT_EQ(placed.center, glm::vec3(0, 1, 0));
    // The collider's half extent of 1 along x times the transform's scale of 2 gives 2.
    EXPECT_NEAR(placed.half_extents.x, 2.0f, 1e-6f) << "scaled by the transform";
    EXPECT_NEAR(glm::angle(placed.rotation), glm::radians(30.0f), 1e-5f);
    const ColliderId id = physics.colliders.at(box);

    w.get<Transform>(box)->translation = {5, 1, 0};
    app.update(16'666'666);
    EXPECT_EQ(w.resource<Physics>()->colliders.at(box), id) << "moved in place";
    // The ray drops from y = 5 at x = 5. The tilted box now centred at (5, 1, 0) reaches up to
    // about y = 1.58 there, while at its old place it spanned only x from -2 to 2 and would be
    // missed.
    EXPECT_TRUE(w.resource<Physics>()->world.cast_ray({5, 5, 0}, {0, -1, 0}, 10.0f));

    w.despawn(box);
    // The despawned entity must leave both the collision world and the entity-to-collider map, or
    // a later lookup would find a stale id.
    app.update(16'666'666);
    EXPECT_EQ(w.resource<Physics>()->world.size(), 0u);
    EXPECT_TRUE(w.resource<Physics>()->colliders.empty());
}

TEST(Physics, CollidersAreSyncedAfterTransformsWhicheverPluginComesFirst) {
    for (const bool physics_first : {true, false}) {
        engine::app::App app;
        if (physics_first) {
            app.add_plugin(PhysicsPlugin{});
        }
        app.add_plugin(TransformPlugin{});
        if (!physics_first) {
            app.add_plugin(PhysicsPlugin{});
        }
        app.world().spawn_with(Transform::from_translation({0, 1, 0}), BoxCollider{});
        app.update(0);
        // One update has to be enough in both orders, so the sync can't depend on which plugin was
        // added first.
        EXPECT_EQ(app.world().resource<Physics>()->world.size(), 1u)
            << (physics_first ? "physics first" : "transforms first");
    }
}

TEST(Physics, OnlyAChangedColliderMarksThePhysicsResourceChanged) {
    engine::app::App app;
    app.add_plugin(TransformPlugin{});
    app.add_plugin(PhysicsPlugin{});
    auto& w = app.world();
    const auto box = w.spawn_with(Transform::from_translation({0, 1, 0}), BoxCollider{});
    app.update(0);
    // This tick is the baseline: an idle update must leave it equal, and a changed collider must
    // push it higher.
    const auto synced = w.resource_changed_tick<Physics>();

    app.update(16'666'666);
    EXPECT_EQ(w.resource_changed_tick<Physics>(), synced) << "nothing moved";

    w.get<BoxCollider>(box)->half_extents = {2, 0.5f, 0.5f};
    app.update(16'666'666);
    EXPECT_GT(w.resource_changed_tick<Physics>(), synced);
    const Physics& physics = *w.resource<Physics>();
    // No scale was set on the transform, so the half extents arrive exactly as written.
    EXPECT_EQ(physics.world.box(physics.colliders.at(box))->half_extents, glm::vec3(2, 0.5f, 0.5f));
}
