// Teammates and zombies on the real client, headless: snapshots spawn, move, recolour and
// despawn bodies; smoothing closes in on the targets; records the server got wrong are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "engine/render/material.hpp"
#include "engine/scene/transform.hpp"
#include "raid/others.hpp"
#include "raid/raid.hpp"
#include "raid_support.hpp"

using namespace harrowfen_client;
using namespace harrowfen_client::raid::others;
using engine::scene::Transform;
namespace hs = harrowfen_shared;

namespace {

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

struct Bodies : harrowfen_test::RaidClient {
    // Leaves the raid fully built: the first frame applies the join, the second enters the Raid
    // screen and builds. The accessors below need the raid's resources, so they rely on this.
    Bodies() {
        join(harrowfen_test::raid_on("R-1"));
        run(2);
    }
    const Visuals& visuals() { return *world().resource<Visuals>(); }
    engine::ecs::Entity zombie(std::uint32_t id) { return visuals().zombies.at(id); }
    engine::ecs::Entity teammate(std::uint32_t id) { return visuals().teammates.at(id); }
    Transform& transform(engine::ecs::Entity e) { return world().required_get<Transform>(e); }
    const VisualAssets& assets() { return *world().resource<VisualAssets>(); }
    // child is the index among the body's children: on a zombie 0 is the part that changes colour
    // and 1 the visor.
    engine::draw::Handle<engine::render::StandardMaterial> material(engine::ecs::Entity e,
                                                                    std::size_t child) {
        return world()
            .get<engine::render::MeshMaterial3d>(world().children_of(e).at(child))
            ->material;
    }
    // Where the body's -z (its face) points.
    glm::vec3 facing(engine::ecs::Entity e) {
        return transform(e).rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    }
    // Runs exactly one frame on the snapshot. At the default frame time known bodies cover only a
    // sixth of the way to it; pass 100 ms to see them arrive.
    void show(hs::RaidSnapshot s, engine::app::Nanos dt = harrowfen_test::frame_time) {
        snapshot(std::move(s));
        frame(dt);
    }
};

hs::ZombieSnapshot zombie_at(std::uint32_t id, float x, float z, bool flag = false) {
    return {.zombie_id = id, .x = x, .z = z, .yaw = 0.0f, .state_flag = flag};
}

hs::TeammateTransform teammate_at(std::uint32_t id, hs::Vector3 centre,
                                  hs::MovementPose pose = hs::MovementPose::Standing) {
    return {.player_id = id, .position = centre, .yaw = 0.0f, .pose = pose};
}

// Each axis may differ by less than 1e-5. A NaN compares as not less, so it fails here rather than
// slipping through.
testing::AssertionResult near(glm::vec3 a, glm::vec3 b) {
    if (glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(1e-5f)))) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

}  // namespace

TEST(RemoteBodies, ASnapshotSpawnsBodiesOnTheirTargetsFacingTheRightWay) {
    Bodies b;
    b.show({.teammates = {teammate_at(7, {3.0f, 0.85f, 4.0f})},
            .zombies = {zombie_at(1, 10.0f, 5.0f)}});
    const auto z = b.zombie(1);
    const auto t = b.teammate(7);
    EXPECT_TRUE(b.world().has<raid::RaidEntity>(z));
    // New bodies are placed on their targets outright: after one frame, smoothing from the origin
    // would have brought this one only to about x = 1.67.
    EXPECT_TRUE(near(b.transform(z).translation, {10.0f, 0.0f, 5.0f}));
    EXPECT_TRUE(near(b.transform(t).translation, {3.0f, 0.0f, 4.0f})) << "centre 0.85 is feet 0";
    EXPECT_TRUE(near(b.facing(z), {0.0f, 0.0f, 1.0f})) << "a zombie at yaw 0 faces +z";
    EXPECT_TRUE(near(b.facing(t), {0.0f, 0.0f, -1.0f})) << "a teammate at yaw 0 faces -z";
    EXPECT_EQ(b.material(z, 0), b.assets().zombie_material);
    EXPECT_EQ(b.material(z, 1), b.assets().visor_material);
    EXPECT_EQ(b.material(t, 0), b.assets().teammate_material);
    EXPECT_TRUE(near(b.transform(b.world().children_of(z)[1]).translation, {0.0f, 1.5f, -0.25f}));
    EXPECT_FALSE(b.world().get<ZombieVisual>(z)->state_flag);
}

TEST(RemoteBodies, LaterSnapshotsMoveRecolourAndShrinkTheSameBodies) {
    Bodies b;
    b.show({.teammates = {teammate_at(7, {3.0f, 0.85f, 4.0f})},
            .zombies = {zombie_at(1, 10.0f, 5.0f)}});
    const auto z = b.zombie(1);
    const auto t = b.teammate(7);

    // One 60 Hz frame covers a sixth of the way.
    b.show({.teammates = {teammate_at(7, {3.0f, 0.85f, 4.0f}, hs::MovementPose::Crouching)},
            .zombies = {zombie_at(1, 16.0f, 5.0f, true)}});
    EXPECT_EQ(b.zombie(1), z);
    // 10 + (16 - 10) / 6 = 11. The crouched height below goes the same way from 1 towards 0.6: 1 -
    // 0.4 / 6 = 0.933.
    EXPECT_NEAR(b.transform(z).translation.x, 11.0f, 1e-4f);
    EXPECT_NEAR(b.transform(t).scale.y, 1.0f - 0.4f / 6.0f, 1e-5f);
    EXPECT_EQ(b.material(z, 0), b.assets().flagged_zombie_material);
    EXPECT_EQ(b.material(z, 1), b.assets().visor_material) << "the visor keeps its colour";

    // A frame of 0.1 s or more lands every body on its targets.
    b.frame(100'000'000);
    EXPECT_TRUE(near(b.transform(z).translation, {16.0f, 0.0f, 5.0f}));
    EXPECT_FLOAT_EQ(b.transform(t).scale.y, 0.6f);
    EXPECT_FLOAT_EQ(b.transform(t).scale.x, 1.0f);

    b.show({.zombies = {zombie_at(1, 16.0f, 5.0f, false)}});
    EXPECT_EQ(b.material(z, 0), b.assets().zombie_material);
    // A snapshot is the full list, so leaving an id out is what removes its body; t may still be
    // asked about here but no longer used.
    EXPECT_FALSE(b.world().alive(t)) << "a teammate no longer listed goes";

    b.show({});
    EXPECT_FALSE(b.world().alive(z));
    EXPECT_EQ(b.world().count<Smoothed>(), 0u);
    EXPECT_TRUE(b.visuals().zombies.empty());
}

TEST(RemoteBodies, TurningTakesTheShorterArc) {
    Bodies b;
    hs::TeammateTransform mate = teammate_at(7, {0.0f, 0.85f, 0.0f});
    mate.yaw = 3.0f;
    b.show({.teammates = {mate}});
    mate.yaw = -3.0f;  // 0.28 rad further on through pi, not 6 rad back
    // 50 ms is half of the 100 ms that close the gap, so the turn should be half done.
    b.show({.teammates = {mate}}, 50'000'000);
    const glm::quat q = b.transform(b.teammate(7)).rotation;
    // Holds for a turn about y alone, where q.y is sin(yaw / 2) and q.w is cos(yaw / 2).
    const float yaw = 2.0f * std::atan2(q.y, q.w);
    // q and -q are the same rotation, so yaw may come out a full turn off and remainder() folds it
    // back. Half of the 0.283 rad arc is 0.142; the long way round would give 3 rad the other way.
    EXPECT_NEAR(std::remainder(yaw - 3.0f, 6.2831853f), 0.5f * (6.2831853f - 6.0f), 1e-3f);
}

TEST(RemoteBodies, AnIdListedTwiceHasOneBodyAtItsLastRecord) {
    Bodies b;
    b.show({.teammates = {teammate_at(7, {1.0f, 0.85f, 1.0f}), teammate_at(7, {2.0f, 0.85f, 2.0f})},
            .zombies = {zombie_at(1, 10.0f, 5.0f), zombie_at(2, 0.0f, 0.0f),
                        zombie_at(1, 12.0f, 6.0f)}});
    b.frame();
    EXPECT_EQ(b.world().count<Smoothed>(), 3u);
    // After two frames a body spawned on the first record would still be on its way, near x =
    // 10.6, so the last record must have been known when it was placed.
    EXPECT_TRUE(near(b.transform(b.zombie(1)).translation, {12.0f, 0.0f, 6.0f}));
    EXPECT_TRUE(near(b.transform(b.teammate(7)).translation, {2.0f, 0.0f, 2.0f}));

    // The same rule for a body that already exists: it goes to 15 and not 14. Zombie 2 and
    // teammate 7 are left out and go.
    b.show({.zombies = {zombie_at(1, 14.0f, 6.0f), zombie_at(1, 15.0f, 6.0f)}}, 100'000'000);
    EXPECT_EQ(b.world().count<Smoothed>(), 1u);
    EXPECT_TRUE(near(b.transform(b.zombie(1)).translation, {15.0f, 0.0f, 6.0f}));
}

TEST(RemoteBodies, RecordsThatAreNotNumbersAreRefusedAndKnownBodiesStay) {
    Bodies b;
    b.show({.teammates = {teammate_at(7, {3.0f, 0.85f, 4.0f})},
            .zombies = {zombie_at(1, 10.0f, 5.0f)}});
    const auto z = b.zombie(1);
    const auto t = b.teammate(7);
    hs::TeammateTransform bad_mate = teammate_at(7, {3.0f, 0.85f, 4.0f});
    bad_mate.yaw = std::numeric_limits<float>::infinity();
    // A known and a new id of each kind, each with one bad number. The long frame would carry a
    // bad target straight into the Transform, where the checks below would see it.
    b.show({.teammates = {bad_mate, teammate_at(8, {not_a_number, 0.85f, 0.0f})},
            .zombies = {zombie_at(1, not_a_number, 5.0f), zombie_at(2, 1.0f, not_a_number)}},
           100'000'000);
    // A refused record still counts as listing its id: the body keeps its last good target instead
    // of being taken for one that has left.
    EXPECT_TRUE(b.world().alive(z));
    EXPECT_TRUE(b.world().alive(t));
    EXPECT_EQ(b.world().count<Smoothed>(), 2u) << "no body for a new id without numbers";
    EXPECT_TRUE(near(b.transform(z).translation, {10.0f, 0.0f, 5.0f}));
    for (auto [e, transform, smoothed] : b.world().view<Transform, Smoothed>()) {
        EXPECT_TRUE(std::isfinite(transform.rotation.w) && std::isfinite(transform.translation.x));
    }
}

TEST(RemoteBodies, AnEntryWhoseBodyIsGoneGetsANewBody) {
    Bodies b;
    b.show({.zombies = {zombie_at(1, 10.0f, 5.0f)}});
    const auto old_body = b.zombie(1);
    // Goes behind the sync's back: Visuals still maps id 1 to the dead entity, so finding an entry
    // is not enough to reuse its body.
    b.world().despawn(old_body);
    b.show({.zombies = {zombie_at(1, 11.0f, 5.0f)}});
    b.frame();
    EXPECT_NE(b.zombie(1), old_body);
    EXPECT_TRUE(b.world().alive(b.zombie(1)));
    // The new body starts on its target; it does not travel from where the old one stood at x =
    // 10.
    EXPECT_TRUE(near(b.transform(b.zombie(1)).translation, {11.0f, 0.0f, 5.0f}));
}
