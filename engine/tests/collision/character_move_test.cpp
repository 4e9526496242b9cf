// Tests of the kinematic character move on a small course: floor, blocks, wall, low ceiling,
// a walkable ramp, a too-steep slab and a staircase.
#include "engine/collision/character_move.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

using namespace engine::collision;

constexpr float radius = 0.35f;
constexpr float half_height = 0.85f;  // feet to centre of a standing body
// walking() never passes this value on, so it has to equal the clearance move_character keeps by
// default. The expected resting positions below are built from it.
constexpr float gap = 0.02f;
// The half segment is 0.85 - 0.35 = 0.5, so the capsule is 2 * (0.5 + 0.35) = 1.7 m tall.
const Capsule body{.radius = radius, .half_segment = half_height - radius};

// A slab 4 m wide, 8 m long and 0.5 m thick tilted by `degrees` about x, its upper end toward
// -z and the middle of its top's lower edge on the ground at (x, 0, z_foot).
Box ramp(float x, float z_foot, float degrees) {
    const float a = glm::radians(degrees);
    // The middle of the top's lower edge, local (0, 0.25, 4), turns to y = 0.25 cos a - 4 sin a,
    // so the centre must be at 4 sin a - 0.25 cos a to bring it to the ground. At 30 degrees that
    // is 2 - 0.217 = 1.783. The last 0.25 taken off here is added back in the centre.
    const float base_y = 4.0f * std::sin(a) - 0.25f * std::cos(a) - 0.25f;
    // The same edge turns to z = 4 cos a + 0.25 sin a from the centre, hence the subtraction. At
    // 30 degrees with z_foot = 4, the top rises from y = 0 at z = 4 to y = 4 at about z = -2.93.
    return {.center = {x, base_y + 0.25f, z_foot - 4.0f * std::cos(a) - 0.25f * std::sin(a)},
            .rotation = glm::angleAxis(a, glm::vec3{1, 0, 0}),
            .half_extents = {2.0f, 0.25f, 4.0f}};
}

// Centring at half the height puts the underside on y = 0 and the top at `height`. With the
// default half sizes a block at x = 3 has its near face at x = 2 and its far edge at x = 4, which
// the step tests rely on.
Box block(float x, float z, float height, float half_x = 1.0f, float half_z = 1.0f) {
    return {.center = {x, height / 2, z}, .half_extents = {half_x, height / 2, half_z}};
}

// The middle of the flight in x, the rise of one step and the length of one tread along z. The
// first riser of a flight stands at z = 0.
struct Stairs {
    float x, riser, depth;
};

struct Course {
    CollisionWorld world;
    std::vector<Stairs> stairs;
    ColliderId floor, low_step, high_step, wall, ceiling, walkable_ramp, steep_slab;

    Course() {
        // The top of the floor is y = 0, so feet at y = gap are at rest.
        floor = world.add_box({.center = {0, -0.5f, 0}, .half_extents = {60, 0.5f, 60}});
        low_step = world.add_box(block(3, 0, 0.3f));
        high_step = world.add_box(block(3, 6, 0.5f));
        // The face toward the course is x = -3 and the top is y = 4. It runs from z = -10 to 10,
        // so the sliding body does not reach its end.
        wall = world.add_box({.center = {-3.5f, 2, 0}, .half_extents = {0.5f, 2, 10}});
        // Its underside is 1.3 m up: room for a crouched body only.
        ceiling = world.add_box({.center = {0, 1.5f, -10}, .half_extents = {2, 0.2f, 2}});
        walkable_ramp = world.add_box(ramp(12, 4, 30));
        steep_slab = world.add_box(ramp(20, 4, 60));
        // Stairs toward -z, 4 m wide, twelve steps and a landing: playground-like ones at
        // x = 30, then the lowest and highest risers the body should take in its stride.
        stairs = {{30, 0.25f, 0.4f}, {40, 0.15f, 0.3f}, {50, 0.3f, 0.4f}};
        for (const Stairs& flight : stairs) {
            // Step i is a solid column from the floor, covering z from -depth * i to -depth * (i +
            // 1). With risers of 0.25 and treads of 0.4, step 2 spans z = -0.8 to -1.2 with its
            // top at 0.75.
            for (int i = 0; i < 12; ++i) {
                const float k = static_cast<float>(i);
                world.add_box(block(flight.x, -flight.depth * (k + 0.5f), flight.riser * (k + 1),
                                    2.0f, flight.depth / 2));
            }
            // The landing is 4 m long and level with the twelfth step, so the body finishes the
            // climb on flat ground.
            world.add_box(block(flight.x, -12 * flight.depth - 2, 12 * flight.riser, 2, 2));
        }
    }
};

// The 50 degree limit lies between the 30 degree ramp and the 60 degree slab. Without `snap` the
// options contain neither step-up nor ground snapping, so the bare move can be checked alone.
MoveOptions walking(bool snap) {
    MoveOptions options{.max_slope_climb_angle = glm::radians(50.0f),
                        .min_slope_slide_angle = glm::radians(50.0f)};
    if (snap) {
        // The 0.4 m limit lies between the 0.3 m and 0.5 m blocks, and above the highest stair
        // riser, 0.3 m.
        options.autostep = Autostep{.max_height = 0.4f, .min_width = 0.2f};
        options.snap_to_ground = 0.25f;
    }
    return options;
}

// Valid for the standing body only; the crouched capsule has its centre 0.5 m above the feet and
// adds that itself.
glm::vec3 centre_at(glm::vec3 feet) {
    return feet + glm::vec3{0, half_height, 0};
}

// Moves the body by the same translation `steps` times; returns the feet position.
struct Walk {
    // Held by reference, so the course must outlive the walk.
    const Course& course;
    glm::vec3 feet;
    std::vector<MoveContact> contacts;  // of the last move

    void step(glm::vec3 translation, const MoveOptions& options) {
        // Each move starts from where the last one really ended, so small errors add up over a
        // walk instead of being hidden. The contacts are replaced each time, not collected.
        const MoveResult result =
            move_character(course.world, body, centre_at(feet), translation, options);
        feet += result.translation;
        contacts = result.contacts;
    }
    void steps(int count, glm::vec3 translation, const MoveOptions& options) {
        for (int i = 0; i < count; ++i) {
            step(translation, options);
        }
    }
    // Distance the body could drop before touching, as the game's ground probe sees it.
    [[nodiscard]] float height_above_ground() const {
        // The cast uses the whole capsule, so a step edge under its round end counts as ground.
        // With nothing within 10 m the result is infinity, which makes the upper-bound checks
        // fail.
        const auto hit = course.world.cast_capsule(body, centre_at(feet), {0, -1, 0}, 10.0f);
        return hit ? hit->distance : std::numeric_limits<float>::infinity();
    }
};

class CharacterMove : public testing::Test {
protected:
    Course course;
};

TEST_F(CharacterMove, StandingStillDoesNotCreep) {
    // The gap is kept along the surface normal, so straight down on the 30 degree ramp it is
    // longer: 0.02 / 0.866 = 0.0231.
    const float on_ramp = gap / std::cos(glm::radians(30.0f));  // measured straight down
    const struct {
        const char* name;
        glm::vec3 feet;
        glm::vec3 translation;
        bool snap;
        float height;
    } cases[] = {
        {"flat, no motion", {0, gap, 5}, {0, 0, 0}, true, gap},
        {"flat, pressed down", {0, gap, 5}, {0, -0.01f, 0}, false, gap},
        {"flat, pressed down, snapping", {0, gap, 5}, {0, -0.01f, 0}, true, gap},
        {"walkable ramp, pressed down", {12, 4, 0}, {0, -0.01f, 0}, false, on_ramp},
        {"walkable ramp, snapping", {12, 4, 0}, {0, 0, 0}, true, on_ramp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk{course, c.feet, {}};
        // The ramp cases start at y = 4, above a surface about 2.31 high at z = 0, and need this
        // drop. Drift is then measured from the settled position, not from the start.
        walk.step({0, -5, 0}, walking(false));  // settle onto the surface
        const glm::vec3 settled = walk.feet;
        walk.steps(1000, c.translation, walking(c.snap));
        // The tolerance covers the sum of 1000 moves, so a steady creep of more than 1e-8 m per
        // move fails.
        EXPECT_NEAR(glm::length(walk.feet - settled), 0.0f, 1e-5f);
        EXPECT_NEAR(walk.height_above_ground(), c.height, 1e-4f);
    }
}

TEST_F(CharacterMove, StopsShortOfAWallAndSlidesAlongIt) {
    Walk walk{course, {0, gap, 2}, {}};
    // This asks for 5 m, but the wall is 3 m away. The body should end at x = -3 + 0.35 + 0.02 =
    // -2.63.
    walk.steps(100, {-0.05f, 0, 0}, walking(true));
    EXPECT_NEAR(walk.feet.x - radius - (-3.0f), gap, 1e-5f);
    ASSERT_FALSE(walk.contacts.empty());
    EXPECT_EQ(walk.contacts.front().collider, course.wall);
    EXPECT_NEAR(walk.contacts.front().normal.x, 1.0f, 1e-6f);

    // Diagonally into the wall: the part along it is kept, the gap stays.
    const float z = walk.feet.z;
    walk.step({-0.05f, 0, -0.05f}, walking(true));
    EXPECT_NEAR(walk.feet.z, z - 0.05f, 1e-4f);
    EXPECT_NEAR(walk.feet.x - radius - (-3.0f), gap, 1e-4f);
    walk.steps(20, {-0.05f, 0, -0.05f}, walking(true));
    // One diagonal move and twenty more carry 21 * 0.05 = 1.05 m along the wall.
    EXPECT_NEAR(walk.feet.z, z - 1.05f, 1e-3f);
    EXPECT_NEAR(walk.feet.x - radius - (-3.0f), gap, 1e-4f);
    EXPECT_NEAR(walk.feet.y, gap, 1e-4f);

    // Without sliding the body stops where it meets the wall.
    MoveOptions stopping = walking(true);
    stopping.slide = false;
    const glm::vec3 before = walk.feet;
    // The body already stands at the gap, so no part of the move is left, not even the part along
    // the wall.
    walk.step({-0.05f, 0, -0.05f}, stopping);
    EXPECT_NEAR(glm::length(walk.feet - before), 0.0f, 1e-5f);
}

TEST_F(CharacterMove, StepsOntoLowObstaclesOnly) {
    const struct {
        const char* name;
        float z;
        float height;
        bool climbs;
    } cases[] = {
        {"0.3 m block", 0.0f, 0.3f, true},
        {"0.5 m block", 6.0f, 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk{course, {0, gap, c.z}, {}};
        for (int i = 0; i < 60; ++i) {
            // Sixty moves ask for 2.4 m, while the near face of the block is at x = 2. Climbing
            // must lose none of that distance; a blocked body ends at x = 2 - 0.35 - 0.02 = 1.63.
            walk.step({0.04f, 0, 0}, walking(true));
            // The risers climbed are never reported, so the game keeps the body's speed.
            for (const MoveContact& contact : walk.contacts) {
                if (c.climbs) {
                    // A riser's side has normal.y = 0, far below cos 50 = 0.643, so reporting one
                    // would fail here.
                    EXPECT_GE(contact.normal.y, std::cos(glm::radians(50.0f)) - 1e-4f)
                        << "step " << i;
                }
            }
        }
        if (c.climbs) {
            EXPECT_NEAR(walk.feet.y, c.height + gap, 1e-4f);
            EXPECT_NEAR(walk.feet.x, 2.4f, 1e-3f);
        } else {
            EXPECT_NEAR(walk.feet.y, gap, 1e-4f);
            EXPECT_NEAR(2.0f - (walk.feet.x + radius), gap, 1e-5f);
        }
    }
    // Without step-up even the low block stops the body.
    Walk walk{course, {0, gap, 0}, {}};
    walk.steps(60, {0.04f, 0, 0}, walking(false));
    EXPECT_NEAR(walk.feet.y, gap, 1e-4f);
    EXPECT_LT(walk.feet.x, 2.0f - radius);
}

TEST_F(CharacterMove, ClimbsAndDescendsStairsWithoutLosingGround) {
    const float walkable = std::cos(glm::radians(50.0f)) - 1e-4f;
    for (const Stairs& flight : course.stairs) {
        for (const float stride : {0.03f, 0.06f}) {
            SCOPED_TRACE(testing::Message() << "risers " << flight.riser << ", stride " << stride);
            Walk walk{course, {flight.x, gap, 1}, {}};
            // One metre of approach, the flight, and one metre of landing. For treads of 0.4 that
            // is 6.8 m, or 226 moves at a stride of 0.03, ending at z = -5.78 on the landing that
            // begins at -4.8.
            const int steps = static_cast<int>((1 + 12 * flight.depth + 1) / stride);
            float slowest = 1.0f;
            for (int i = 0; i < steps; ++i) {
                const float z = walk.feet.z;
                walk.step({0, 0, -stride}, walking(true));
                // The smallest share of the stride covered by any single move, so one hesitation
                // at a riser shows even when the average looks good.
                slowest = std::min(slowest, (z - walk.feet.z) / stride);
                // No riser is reported, so the game never takes the body's speed away, and the
                // body stays within reach of the game's ground probe.
                for (const MoveContact& contact : walk.contacts) {
                    EXPECT_GE(contact.normal.y, walkable) << "step " << i;
                }
                EXPECT_LT(walk.height_above_ground(), 0.14f) << "step " << i;
            }
            EXPECT_GT(slowest, 0.99f);
            EXPECT_NEAR(walk.feet.y, 12 * flight.riser + gap, 1e-4f);

            for (int i = 0; i < steps; ++i) {
                walk.step({0, 0, stride}, walking(true));
                // The 0.3 m riser is higher than the 0.25 m snap, so the way down depends on the
                // round underside following the step edge.
                EXPECT_LT(walk.height_above_ground(), 0.14f) << "step " << i;
            }
            EXPECT_NEAR(walk.feet.y, gap, 1e-4f);
        }
    }
}

TEST_F(CharacterMove, SnapsDownOnlyWhenAsked) {
    for (const bool snap : {true, false}) {
        SCOPED_TRACE(snap ? "snapping" : "not snapping");
        Walk walk{course, {3, 0.3f + gap, 0}, {}};
        // The walk ends at x = 5.4, well past the block's edge at x = 4. The move adds no gravity,
        // so without snapping the body stays at its old height in the air.
        walk.steps(60, {0.04f, 0, 0}, walking(snap));
        EXPECT_NEAR(walk.feet.y, snap ? gap : 0.3f + gap, 1e-4f);
        // Snapping lets the body roll off the edge, a few centimetres beyond its own motion.
        EXPECT_GE(walk.feet.x, 5.4f - 1e-3f);
        EXPECT_LE(walk.feet.x, snap ? 5.5f : 5.4f + 1e-3f);
    }
}

TEST_F(CharacterMove, GetsOutOfASmallOverlap) {
    const struct {
        const char* name;
        glm::vec3 feet;
        glm::vec3 expected;
    } cases[] = {
        {"1 cm into the floor", {0, -0.01f, 5}, {0, gap, 5}},
        {"1 cm into the wall", {-3.0f + radius - 0.01f, gap, 0}, {-3.0f + radius + gap, gap, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no motion asked for, the whole translation is the push out. In both cases it is
        // 0.03 m: 0.01 of overlap plus the gap.
        const MoveResult result =
            move_character(course.world, body, centre_at(c.feet), {0, 0, 0}, walking(false));
        const glm::vec3 feet = c.feet + result.translation;
        EXPECT_NEAR(glm::length(feet - c.expected), 0.0f, 1e-5f);
        ASSERT_FALSE(result.contacts.empty());
        // The normal must point out of the obstacle, the same way as the correction.
        EXPECT_GT(glm::dot(result.contacts.front().normal, c.expected - c.feet), 0.0f);
        EXPECT_FALSE(course.world.intersects_capsule(body, centre_at(feet)));
    }
}

TEST_F(CharacterMove, WalksUpWalkableSlopesAndNotUpSteepOnes) {
    Walk up{course, {12, gap, 5}, {}};
    up.steps(100, {0, 0, -0.04f}, walking(true));
    EXPECT_NEAR(up.feet.z, 1.0f, 1e-3f);  // 4 m: the whole way, at full speed
    // The ramp starts at z = 4, so at z = 1 its surface is 3 * tan 30 = 1.73 high.
    EXPECT_GT(up.feet.y, 1.5f);
    EXPECT_LT(up.height_above_ground(), 0.14f);

    Walk steep{course, {20, gap, 5}, {}};
    // Unhindered, these moves would reach z = 1; the body has to stop at the foot of the slab, at
    // z = 4.
    steep.steps(100, {0, 0, -0.04f}, walking(true));
    EXPECT_LT(steep.feet.y, 0.1f);
    EXPECT_GT(steep.feet.z, 3.9f);
    EXPECT_TRUE(std::any_of(steep.contacts.begin(), steep.contacts.end(),
                            [&](const MoveContact& c) { return c.collider == course.steep_slab; }));

    // Falling onto the steep slab, the body slides down it and off toward +z.
    Walk slide{course, {20, 3.0f, 2.5f}, {}};
    slide.steps(20, {0, -0.05f, 0}, walking(false));
    // The moves ask for 1 m downward. Projected onto a 60 degree plane that is 0.75 m down and
    // 0.43 m toward +z, and both bounds leave some room below those values.
    EXPECT_LT(slide.feet.y, 3.0f - 0.6f);
    EXPECT_GT(slide.feet.z, 2.5f + 0.2f);

    // With sliding only from 70 degrees, the 60 degree slab holds the falling body.
    MoveOptions grippy = walking(false);
    grippy.min_slope_slide_angle = glm::radians(70.0f);
    Walk held{course, {20, 3.0f, 2.5f}, {}};
    held.steps(20, {0, -0.05f, 0}, grippy);
    const glm::vec3 caught = held.feet;
    held.steps(10, {0, -0.05f, 0}, grippy);
    EXPECT_NEAR(glm::length(held.feet - caught), 0.0f, 1e-5f);
    // Free fall would end at 3 - 20 * 0.05 = 2.0, so a greater height shows that the slab caught
    // the body.
    EXPECT_GT(caught.y, 2.0f);

    // Dropped onto the walkable ramp, it stays where it lands.
    Walk rest{course, {12, 4, 0}, {}};
    rest.step({0, -5, 0}, walking(false));
    const glm::vec3 on_ramp = rest.feet;
    rest.steps(10, {0, -0.05f, 0}, walking(false));
    EXPECT_NEAR(glm::length(rest.feet - on_ramp), 0.0f, 1e-5f);
}

TEST_F(CharacterMove, CeilingStopsARise) {
    // This body is 1 m tall and fits under the 1.3 m ceiling; the next check confirms that the
    // standing one does not.
    const Capsule crouched{.radius = radius, .half_segment = 0.5f - radius};
    EXPECT_TRUE(course.world.intersects_capsule(body, centre_at({0, gap, -10})));
    const glm::vec3 feet{0, gap, -10};
    const MoveResult result = move_character(course.world, crouched, feet + glm::vec3{0, 0.5f, 0},
                                             {0, 1.0f, 0}, walking(false));
    // The head starts at 1.02 and may rise 0.26 of the 1 m asked for, to 1.28.
    EXPECT_NEAR(feet.y + result.translation.y + 1.0f, 1.3f - gap, 1e-5f);
    // No step is taken; the walk merely holds the contacts of the rise. The floor being left must
    // not be among them.
    Walk walk{course, feet, result.contacts};
    ASSERT_EQ(walk.contacts.size(), 1u);
    EXPECT_EQ(walk.contacts[0].collider, course.ceiling);
    EXPECT_NEAR(walk.contacts[0].normal.y, -1.0f, 1e-6f);
}

TEST_F(CharacterMove, NeverGoesFurtherThanAsked) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-4.0f, 4.0f);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 feet{coord(rng) + 4.0f, std::abs(coord(rng)) + gap, coord(rng)};
        // An overlapping start is pushed out, which adds motion nobody asked for and would break
        // the bounds below.
        if (course.world.intersects_capsule(body, centre_at(feet))) {
            continue;
        }
        const glm::vec3 desired{gauss(rng), gauss(rng), gauss(rng)};
        const MoveResult result =
            move_character(course.world, body, centre_at(feet), desired, walking(false));
        const glm::vec2 flat{result.translation.x, result.translation.z};
        // Slopes may change the height gained but not lengthen the horizontal part of the move.
        EXPECT_LE(glm::length(flat), glm::length(glm::vec2{desired.x, desired.z}) * 1.001f + 1e-5f);
        // Following a 50 degree slope at full horizontal speed stretches the path by 1 / cos 50 =
        // 1.56, the most allowed here.
        EXPECT_LE(glm::length(result.translation),
                  glm::length(desired) / std::cos(glm::radians(50.0f)) + 1e-5f);
    }
}

TEST_F(CharacterMove, KeepsTheGapEverywhere) {
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> along(-5.0f, 55.0f);
    std::uniform_real_distribution<float> across(-12.0f, 8.0f);
    std::uniform_real_distribution<float> height(0.0f, 5.0f);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    // The body grown by almost the whole gap. If this capsule is free before and after a move, the
    // clearance was kept; the 1e-4 leaves room for rounding.
    const Capsule skin{.radius = radius + gap - 1e-4f, .half_segment = body.half_segment};
    int moves = 0;
    for (int i = 0; i < 3000; ++i) {
        const glm::vec3 centre = centre_at({along(rng), height(rng), across(rng)});
        if (course.world.intersects_capsule(skin, centre)) {
            continue;
        }
        ++moves;
        const glm::vec3 desired{gauss(rng), gauss(rng), gauss(rng)};
        const MoveResult result =
            move_character(course.world, body, centre, desired, walking(i % 2 == 0));
        // Even moves use step-up and snapping and odd ones do not, so both kinds must keep the
        // clearance.
        EXPECT_FALSE(course.world.intersects_capsule(skin, centre + result.translation))
            << "move " << i;
        for (const MoveContact& contact : result.contacts) {
            EXPECT_NEAR(glm::length(contact.normal), 1.0f, 1e-5f);
            EXPECT_TRUE(course.world.contains(contact.collider));
        }
    }
    // Guards against a sampling range in which nearly every start is skipped and the test checks
    // little.
    EXPECT_GT(moves, 1000);
}

TEST_F(CharacterMove, SameInputsSameResultWhateverTheInsertionOrder) {
    std::vector<Box> boxes;
    // Reads the boxes back by handle. The course holds 7 + 3 * 13 = 46 boxes, so 100 indices are
    // enough, and unused ones yield nothing.
    for (std::uint32_t index = 0; index < 100; ++index) {
        if (auto box = course.world.box({index, 0})) {
            boxes.push_back(*box);
        }
    }
    CollisionWorld reversed;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        reversed.add_box(*it);
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-6.0f, 6.0f);
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 centre = centre_at({coord(rng) + 10.0f, std::abs(coord(rng)), coord(rng)});
        const glm::vec3 desired{coord(rng) * 0.05f, coord(rng) * 0.05f, coord(rng) * 0.05f};
        const MoveResult a = move_character(course.world, body, centre, desired, walking(true));
        const MoveResult b = move_character(reversed, body, centre, desired, walking(true));
        // Compared exactly, without a tolerance: the order in which boxes are visited must not
        // change even the rounding.
        EXPECT_EQ(a.translation, b.translation);
        ASSERT_EQ(a.contacts.size(), b.contacts.size());
        for (std::size_t k = 0; k < a.contacts.size(); ++k) {
            // Collider ids are left out because the same box has a different handle in each world.
            EXPECT_EQ(a.contacts[k].normal, b.contacts[k].normal);
        }
    }
}

TEST_F(CharacterMove, BadInputDoesNotMove) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The body rests free on open floor, and the nearest block is beyond the reach of a 1 m move.
    // A zero result therefore comes from the bad input and not from an obstacle.
    const glm::vec3 centre = centre_at({0, gap, 5});
    MoveOptions no_up = walking(true);
    no_up.up = {0, 0, 0};
    MoveOptions nan_snap = walking(true);
    nan_snap.snap_to_ground = nan;
    EXPECT_EQ(move_character(course.world, body, centre, {nan, 0, 0}, walking(true)).translation,
              glm::vec3(0));
    EXPECT_EQ(move_character(course.world, {.radius = 0, .half_segment = 1}, centre, {1, 0, 0},
                             walking(true))
                  .translation,
              glm::vec3(0));
    EXPECT_EQ(move_character(course.world, body, centre, {1, 0, 0}, no_up).translation,
              glm::vec3(0));
    EXPECT_EQ(move_character(course.world, body, centre, {1, 0, 0}, nan_snap).translation,
              glm::vec3(0));
}

}  // namespace
