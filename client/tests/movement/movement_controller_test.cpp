// The fixed step against real geometry: the probes on a small fixture world, and whole runs on
// the playground course with scripted input per fixed step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/collision/collision_world.hpp"
#include "harrowfen/map_layout.hpp"
#include "map_plan.hpp"
#include "movement/controller.hpp"

using namespace harrowfen_client::movement;
using engine::collision::Box;
using engine::collision::CollisionWorld;

namespace {

constexpr float dt = 1.0f / 120.0f;
constexpr float pi = std::numbers::pi_v<float>;
constexpr float yaw_minus_z = 0.0f;  // facing -z
constexpr float yaw_plus_z = pi;     // facing +z

const MovementTuning& tuning() {
    return built_in_tuning();
}

Box axis_box(glm::vec3 min, glm::vec3 max) {
    return Box{(min + max) * 0.5f, glm::quat(1, 0, 0, 0), (max - min) * 0.5f};
}

CollisionWorld playground_world() {
    return harrowfen_client::map_render::collision_world_of(
        harrowfen_shared::MapLayout::playground());
}

Character standing_at(glm::vec3 feet, float yaw) {
    Character body = Character::spawned(feet, yaw, tuning());
    return body;
}

// Runs `seconds` of fixed steps with input chosen per step; returns false as soon as `stop`
// holds (true when the time ran out).
using Script = std::function<MoveInput(int step, const Character&)>;
void run(const CollisionWorld& world, Character& body, float seconds, const Script& script,
         const std::function<void(const Character&)>& each = {}) {
    const int steps = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < steps; ++i) {
        MoveInput input = script(i, body);
        input.yaw = body.yaw;
        ASSERT_TRUE(advance_body(world, body, input, tuning(), dt)) << "step " << i;
        if (each) {
            each(body);
        }
    }
}

MoveInput hold(float forward, bool sprint = false, bool crouch = false) {
    MoveInput in;
    in.forward = forward;
    in.sprint = sprint;
    in.crouch = crouch;
    return in;
}

bool grounded(const Character& b) {
    return std::holds_alternative<Grounded>(b.state);
}

// A small world: floor with its top at 0, a 1.2 m block, a tall wall, a low ceiling, a walkable
// 30 degree ramp and a 60 degree slab.
CollisionWorld fixture_world() {
    CollisionWorld w;
    w.add_box(axis_box({-50, -1, -50}, {50, 0, 50}));
    w.add_box(axis_box({-1, 0, -11}, {1, 1.2f, -10}));    // block, near face at z = -10
    w.add_box(axis_box({4, 0, -11}, {6, 6, -10}));        // wall
    w.add_box(axis_box({-11, 1.2f, -1}, {-9, 1.6f, 1}));  // low ceiling over (-10, 0)
    w.add_box(
        Box{{20, 0, 0}, glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0)), {2, 0.25f, 4}});
    w.add_box(
        Box{{30, 0, 0}, glm::angleAxis(glm::radians(60.0f), glm::vec3(1, 0, 0)), {2, 0.25f, 4}});
    return w;
}

}  // namespace

TEST(Probes, GroundGapAndNormal) {
    const CollisionWorld w = fixture_world();
    struct Case {
        glm::vec3 feet;
        bool hit;
        float gap;
        glm::vec3 normal;
    };
    const std::vector<Case> cases = {
        {{0, 0.02f, 0}, true, 0.0f, {0, 1, 0}},   // resting with the move's gap
        {{0, 0.10f, 0}, true, 0.08f, {0, 1, 0}},  // hovering 0.1 m
        {{0, 0.30f, 0}, false, 0.0f, {0, 1, 0}},  // beyond the 0.14 m probe
        // 0.2 m past the block's edge the rounded bottom rests on the rim 0.0628 m lower than
        // a flat floor would hold it; straight down from feet + 0.3 the ray finds nothing
        // within 0.6 m, so the normal counts as up.
        {{0, 1.22f, -9.8f}, true, 0.0628f, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const ProbeResults p = probe_world(w, standing_at(c.feet, yaw_minus_z), tuning());
        EXPECT_EQ(p.ground_hit, c.hit) << c.feet.y;
        if (c.hit) {
            EXPECT_NEAR(p.ground_gap, c.gap, 1e-3f) << c.feet.y;
            EXPECT_NEAR(glm::distance(p.ground_normal, c.normal), 0.0f, 1e-4f) << c.feet.y;
        }
    }
    // On the ramp the ray finds its tilted normal.
    const ProbeResults ramp = probe_world(w, standing_at({20, 0.3f, 0}, yaw_minus_z), tuning());
    ASSERT_TRUE(ramp.ground_hit);
    EXPECT_NEAR(ramp.ground_normal.y, std::cos(glm::radians(30.0f)), 1e-3f);
}

TEST(Probes, WallLedgeAndStandingRoom) {
    const CollisionWorld w = fixture_world();
    // Facing the 1.2 m block from 0.3 m away: a wall with a standable ledge on top.
    const ProbeResults block =
        probe_world(w, standing_at({0, 0.02f, -9.35f}, yaw_minus_z), tuning());
    ASSERT_TRUE(block.wall_hit);
    EXPECT_NEAR(block.wall_distance, 0.3f, 1e-3f);
    EXPECT_NEAR(block.wall_normal.z, 1.0f, 1e-4f);
    EXPECT_EQ(block.ledge_fit, LedgeFit::Standing);
    EXPECT_NEAR(block.ledge_point.y, 1.22f, 1e-4f);

    // A 6 m wall: its top is beyond the mantle reach, so no ledge.
    const ProbeResults wall =
        probe_world(w, standing_at({5, 0.02f, -9.35f}, yaw_minus_z), tuning());
    ASSERT_TRUE(wall.wall_hit);
    EXPECT_EQ(wall.ledge_fit, LedgeFit::NoLedge);

    // Crouched under the low ceiling there is no room to stand; elsewhere there is.
    Character crouched = standing_at({-10, 0.02f, 0}, yaw_minus_z);
    crouched.crouched = true;
    EXPECT_FALSE(probe_world(w, crouched, tuning()).can_stand);
    crouched.position = {-10, 0.02f, 5};
    EXPECT_TRUE(probe_world(w, crouched, tuning()).can_stand);
}

TEST(Controller, WallsClipOnlyTheVelocityIntoThemAndCeilingsStopTheRise) {
    const CollisionWorld w = fixture_world();
    Character body = standing_at({5, 0.02f, -9.0f}, yaw_minus_z);
    body.state = Grounded{};
    body.velocity = {3.0f, 0.0f, -4.6f};
    MoveInput in = hold(1.0f);
    in.strafe = 0.0f;
    for (int i = 0; i < 60; ++i) {
        in.yaw = body.yaw;
        ASSERT_TRUE(advance_body(w, body, in, tuning(), dt));
    }
    EXPECT_GT(body.position.z, -10.0f + tuning().body.radius + 0.019f)
        << "kept the gap from the wall";
    EXPECT_NEAR(body.velocity.z, 0.0f, 1e-3f) << "no speed left into the wall";

    Character jumper = standing_at({-10, 0.02f, 0}, yaw_minus_z);
    jumper.crouched = true;
    jumper.state = Airborne{};
    jumper.velocity = {0, 6.3f, 0};
    MoveInput crouch = hold(0.0f, false, true);
    for (int i = 0; i < 12; ++i) {
        crouch.yaw = jumper.yaw;
        ASSERT_TRUE(advance_body(w, jumper, crouch, tuning(), dt));
    }
    EXPECT_LE(jumper.velocity.y, 0.0f) << "the ceiling took the upward speed";
    EXPECT_LT(jumper.position.y + tuning().body.crouched_height, 1.2f);
}

TEST(Playground, StandingStillDoesNotCreep) {
    const CollisionWorld w = playground_world();
    Character body = standing_at({90, 0, 96}, yaw_minus_z);
    run(w, body, 1.0f, [](int, const Character&) { return MoveInput{}; });
    ASSERT_TRUE(grounded(body));
    const glm::vec3 settled = body.position;
    run(w, body, 5.0f, [](int, const Character&) { return MoveInput{}; });
    EXPECT_LT(glm::distance(body.position, settled), 1e-4f);
    EXPECT_GE(body.position.y, 0.0f);
    EXPECT_LE(body.position.y, 0.021f);
}

TEST(Playground, ClimbsAndMantlesOntoTheTallBlock) {
    // The 1.4 m block stands at (90, 84), its near face at z = 85.
    const CollisionWorld w = playground_world();
    Character body = standing_at({90, 0.02f, 89}, yaw_minus_z);
    bool climbed = false;
    bool mantled = false;
    run(
        w, body, 3.0f,
        [](int, const Character& b) {
            // Forward until on top and past the face, then stand still there.
            MoveInput in = hold(b.position.y < 1.0f || b.position.z > 84.3f ? 1.0f : 0.0f);
            // Walked into the face first: the ledge is then out of reach, so the jump climbs.
            in.jump = b.position.y < 0.5f && b.position.z < 85.38f && grounded(b);
            return in;
        },
        [&](const Character& b) {
            climbed |= std::holds_alternative<WallClimbing>(b.state);
            mantled |= std::holds_alternative<Mantling>(b.state);
        });
    EXPECT_TRUE(climbed);
    EXPECT_TRUE(mantled);
    EXPECT_NEAR(body.position.y, 1.42f, 0.01f) << "on top of the block";
    EXPECT_TRUE(grounded(body));
}

TEST(Playground, WalksUpTheStaircaseAndSprintsDownWithoutLeavingTheGround) {
    // 32 steps of 0.25 m every 0.4 m toward -z at x = 120, from z = 63 to the 8 m platform.
    const CollisionWorld w = playground_world();
    Character body = standing_at({120, 0.02f, 65}, yaw_minus_z);
    run(w, body, 1.0f, [](int, const Character&) { return MoveInput{}; });
    run(w, body, 6.0f,
        [](int, const Character& b) { return hold(b.position.z > 46.0f ? 1.0f : 0.0f); });
    EXPECT_NEAR(body.position.y, 8.02f, 0.01f) << "at the top, z = " << body.position.z;

    body.yaw = yaw_plus_z;
    body.position.z = 48.0f;
    body.previous_position = body.position;
    int airborne_steps = 0;
    run(
        w, body, 3.0f, [](int, const Character&) { return hold(1.0f, true); },
        [&](const Character& b) {
            if (std::holds_alternative<Airborne>(b.state) && b.position.z > 50.6f &&
                b.position.z < 62.6f) {
                ++airborne_steps;
            }
        });
    EXPECT_EQ(airborne_steps, 0);
    EXPECT_NEAR(body.position.y, 0.02f, 0.01f) << "back on the floor, z = " << body.position.z;
}

TEST(Playground, CrouchesThroughTheTunnelAndStaysCrouchedUntilOut) {
    // The tunnel runs along z from 107 to 121 at x = 90 with its roof at 1.3 m.
    const CollisionWorld w = playground_world();
    Character body = standing_at({90, 0.02f, 103}, yaw_plus_z);
    bool stood_inside = false;
    run(
        w, body, 12.0f,
        [](int, const Character& b) {
            // Crouch until inside, then let go: the roof keeps the body down.
            return hold(1.0f, false, b.position.z < 108.0f);
        },
        [&](const Character& b) {
            if (b.position.z > 107.5f && b.position.z < 120.5f && !b.crouched) {
                stood_inside = true;
            }
        });
    EXPECT_FALSE(stood_inside);
    EXPECT_GT(body.position.z, 122.0f) << "made it through";
    EXPECT_FALSE(body.crouched) << "stood up once out";
}

TEST(Playground, SprintJumpsTheThreeMetreGap) {
    // Platforms 1.5 m high at x = 60, z = 111 and z = 117 (a 3 m gap from 112.5 to 115.5).
    const CollisionWorld w = playground_world();
    Character body = standing_at({60, 1.52f, 110}, yaw_plus_z);
    run(w, body, 2.0f, [](int, const Character& b) {
        MoveInput in = hold(b.position.z < 116.5f ? 1.0f : 0.0f, true);
        in.jump =
            b.position.z > 112.0f && grounded(b) && b.position.y > 1.4f && b.position.z < 113.0f;
        return in;
    });
    EXPECT_NEAR(body.position.y, 1.52f, 0.01f) << "landed on the far platform";
    EXPECT_GT(body.position.z, 115.5f);
}

TEST(Playground, RandomInputKeepsTheBodyFiniteAndOutOfTheBoxes) {
    const CollisionWorld w = playground_world();
    Character body = standing_at({90, 0, 96}, yaw_minus_z);
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> axis(-1, 1);
    std::uniform_real_distribution<float> turn(-0.05f, 0.05f);
    std::bernoulli_distribution coin(0.5);
    std::bernoulli_distribution rare(0.02);
    MoveInput held;
    float spin = 0.0f;
    const int steps = 120 * 120;
    for (int i = 0; i < steps; ++i) {
        if (i % 60 == 0) {
            held.forward = static_cast<float>(axis(rng));
            held.strafe = static_cast<float>(axis(rng));
            held.sprint = coin(rng);
            held.crouch = rare(rng) || (coin(rng) && coin(rng));
            spin = turn(rng);
        }
        body.yaw += spin;
        MoveInput in = held;
        in.yaw = body.yaw;
        in.jump = rare(rng);
        ASSERT_TRUE(advance_body(w, body, in, tuning(), dt)) << "step " << i;
        ASSERT_TRUE(std::isfinite(body.position.x) && std::isfinite(body.position.y) &&
                    std::isfinite(body.position.z));
        const float h =
            body.crouched ? tuning().body.crouched_height : tuning().body.standing_height;
        engine::collision::Capsule shrunk = body_capsule(tuning(), h);
        shrunk.radius -= 0.001f;
        shrunk.half_segment = std::max(shrunk.half_segment - 0.001f, 0.0f);
        ASSERT_FALSE(w.intersects_capsule(shrunk, body.position + glm::vec3(0, h / 2.0f, 0)))
            << "overlap beyond 1 mm at step " << i << " at " << body.position.x << ", "
            << body.position.y << ", " << body.position.z;
        if (body.position.y < -30.0f) {
            body = standing_at({90, 0, 96}, yaw_minus_z);
        }
    }
}
