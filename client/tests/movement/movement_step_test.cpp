// Movement step: the body's states, worked through with the built-in tuning.
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "movement/character.hpp"
#include "movement/step.hpp"
#include "movement/tuning.hpp"

namespace {

using namespace harrowfen_client::movement;

// Checks movement_step one call at a time against numbers worked out by hand, with made-up probe
// results instead of a world. A test puts a Character into a state with body_in, overrides the
// fields its case depends on and calls step, which changes the body in place and returns the
// translation, the snap flag and any landing speed. What one step leaves for the next lies in the
// Character, so the timing tests keep stepping the same body. Many expected values are literals
// equal to the built-in tuning, so a change to that tuning needs the matching change here.
constexpr float dt = 1.0f / 120.0f;
// Small beside one step's change to a timer (0.0083) or to a slide's speed (0.029), so a step too
// many or too few still shows.
constexpr float tolerance = 1e-4f;
// Normals point away from the surface toward the body, so a wall ahead at -z has its normal along
// +z.
const glm::vec3 wall_ahead_normal{0, 0, 1};  // at yaw 0 the body faces -z

const MovementTuning& tuning() {
    return built_in_tuning();
}

// A body at the origin facing -z; on the ground it may jump late, as after a step on the ground.
Character body_in(MovementState state, glm::vec3 velocity = {}) {
    // spawned fills the fields a case leaves alone; state and velocity are overwritten below,
    // whatever it set them to.
    Character body = Character::spawned({0, 0, 0}, 0, tuning());
    body.state = state;
    body.velocity = velocity;
    // An airborne body keeps the jump fields that spawned gives it. JumpPressedBeforeTouchdown
    // depends on this: a press in mid-air has to wait for the ground instead of becoming a late
    // jump at once.
    if (!std::holds_alternative<Airborne>(state)) {
        body.air_time = 0;
        // Climbing and mantling bodies get this too, so climb tests that must rule out a late jump
        // set it back to false.
        body.can_jump = true;
    }
    return body;
}

ProbeResults flat_ground() {
    // The level normal and the room to stand come from the defaults of ProbeResults; SlideOnAHill
    // overrides both.
    return {.ground_hit = true};
}

// The default of 0.2 m lies inside the 0.45 m detect distance, so this wall can be climbed unless
// a case changes something.
ProbeResults wall_ahead(float distance = 0.2f) {
    return {.wall_hit = true, .wall_normal = wall_ahead_normal, .wall_distance = distance};
}

MoveInput forward(bool sprint = false, bool crouch = false) {
    return {.forward = 1, .sprint = sprint, .crouch = crouch};
}

StepOutput step(Character& body, const MoveInput& input, const ProbeResults& probes,
                float seconds = dt, const MovementTuning& values = tuning()) {
    return movement_step(body, input, probes, values, seconds);
}

// Leaves y out, so gravity and fall speed do not disturb the comparison with ground speeds.
float horizontal_speed(glm::vec3 v) {
    return std::hypot(v.x, v.z);
}

TEST(MovementStep, CrouchWhileRunning) {
    const struct {
        std::string name;
        float speed;
        bool sprint;
        // On flat ground, without a landing, a slide needs a fresh press. At 7.0 with crouch
        // already down the body crouch-walks instead and loses 7.0 × 1.6 / 120 ≈ 0.093 m/s to
        // overspeed friction.
        bool crouch_held_before;
        // Time left until the next boost is allowed. At 0 the slide is boosted and the timer
        // restarts at the full 1.6, not 1.6 - dt, so the countdown comes before the restart within
        // a step. At 0.5 there is no boost and the timer just counts down.
        float boost_timer;
        bool slides;
        // The 10.5 limit holds back the boost, not the speed the body already has: 9.0 + 3.2 =
        // 12.2 is cut to 10.5, while 12.0 stays 12.0. Deceleration acts in the very step that
        // starts the slide.
        float speed_after;
        float boost_timer_after;
    } cases[] = {
        // Walking at 4.6 is under the 5.6 slide start: crouch-walk, overspeed friction.
        {"walking", 4.6f, false, false, 0, false, 4.6f * (1 - 1.6f * dt), 0},
        // 7.0 + 3.2 boost = 10.2, then one step of slide deceleration.
        {"sprinting", 7.0f, true, false, 0, true, 10.2f - 3.5f * dt, 1.6f},
        {"sprinting within the cooldown", 7.0f, true, false, 0.5f, true, 7.0f - 3.5f * dt,
         0.5f - dt},
        {"boost stops at its limit", 9.0f, true, false, 0, true, 10.5f - 3.5f * dt, 1.6f},
        {"faster than the limit", 12.0f, true, false, 0, true, 12.0f - 3.5f * dt, 1.6f},
        {"crouch held from before", 7.0f, true, true, 0, false, 7.0f * (1 - 1.6f * dt), 0},
    };
    for (const auto& c : cases) {
        // The motion runs the same way as the forward input, so steering has nothing to turn and
        // the speed change is friction, boost or deceleration alone.
        Character body = body_in(Grounded{}, {0, 0, -c.speed});
        body.sprinting = c.sprint;
        body.crouch_held = c.crouch_held_before;
        body.slide_boost_timer = c.boost_timer;
        step(body, forward(c.sprint, true), flat_ground());
        EXPECT_EQ(std::holds_alternative<Sliding>(body.state), c.slides) << c.name;
        EXPECT_TRUE(body.crouched) << c.name;
        // Sprint is still held in the input of the sprinting cases, so this shows crouching
        // overriding it.
        EXPECT_FALSE(body.sprinting) << c.name;
        EXPECT_NEAR(horizontal_speed(body.velocity), c.speed_after, tolerance) << c.name;
        EXPECT_NEAR(body.slide_boost_timer, c.boost_timer_after, tolerance) << c.name;
    }
}

TEST(MovementStep, LandingWithCrouchHeld) {
    const struct {
        std::string name;
        // Positive downward, the same sign as the reported landing; the body gets it as a negative
        // y velocity.
        float fall_speed;
        bool crouch;
        // A timer of 0.5 keeps the boost out, so the landing bonus can be seen alone.
        float boost_timer;
        bool slides;
        // The bonus is 0.2 of the fall speed, at most 5.0: a fall at 30 would give 6.0 and gets
        // 5.0. A fall at 2 gives 4.6 + 0.4 = 5.0, under the 5.6 start speed, so no slide begins
        // and the bonus is dropped, not kept as walking speed.
        float speed_after;
    } cases[] = {
        // Walking 4.6 plus a landing bonus of 0.2 × 10 = 2.0 gives 6.6: a slide.
        {"bonus starts a slide", 10, true, 0.5f, true, 6.6f - 3.5f * dt},
        {"bonus and boost", 10, true, 0, true, 4.6f + 2.0f + 3.2f - 3.5f * dt},
        {"bonus is capped", 30, true, 0.5f, true, 4.6f + 5.0f - 3.5f * dt},
        {"too soft to slide", 2, true, 0.5f, false, 4.6f * (1 - 1.6f * dt)},
        {"crouch not held", 10, false, 0.5f, false, 4.6f},
    };
    for (const auto& c : cases) {
        Character body = body_in(Airborne{}, {0, -c.fall_speed, -4.6f});
        // Equal to the input below, so this step holds no fresh crouch press and a slide can come
        // only from the landing.
        body.crouch_held = c.crouch;
        body.slide_boost_timer = c.boost_timer;
        const StepOutput out = step(body, forward(false, c.crouch), flat_ground());
        // Fatal on failure, because the next line reads the optional.
        ASSERT_TRUE(out.landing.has_value()) << c.name;
        EXPECT_FLOAT_EQ(*out.landing, c.fall_speed) << c.name;
        EXPECT_EQ(std::holds_alternative<Sliding>(body.state), c.slides) << c.name;
        EXPECT_EQ(std::holds_alternative<Grounded>(body.state), !c.slides) << c.name;
        EXPECT_NEAR(horizontal_speed(body.velocity), c.speed_after, tolerance) << c.name;
        EXPECT_TRUE(out.snap) << c.name;
    }
}

TEST(MovementStep, JumpPressedBeforeTouchdown) {
    // 14 steps of 1/120 s fit the 0.12 s buffer, 15 do not.
    for (const int steps_before_touchdown : {0, 1, 14, 15}) {
        Character body = body_in(Airborne{}, {0, -3, 0});
        for (int i = 0; i < steps_before_touchdown; ++i) {
            // The press lasts one step and then ages in the buffer while the body falls without
            // ground.
            step(body, {.jump = i == 0}, {});
        }
        // With no steps before touchdown, the press falls in the touchdown step itself.
        const StepOutput out = step(body, {.jump = steps_before_touchdown == 0}, flat_ground());
        const bool jumps = steps_before_touchdown <= 14;
        // The landing is reported even when the buffered jump takes the body off again in the same
        // step.
        EXPECT_TRUE(out.landing.has_value()) << steps_before_touchdown;
        EXPECT_EQ(std::holds_alternative<Airborne>(body.state), jumps) << steps_before_touchdown;
        if (jumps) {
            // The jump speed replaces the fall speed instead of adding to it, and gravity acts in
            // the same step: 6.3 - 19/120 ≈ 6.14.
            EXPECT_FLOAT_EQ(body.velocity.y, 6.3f - 19.0f * dt) << steps_before_touchdown;
            EXPECT_FALSE(out.snap);
        }
    }
}

TEST(MovementStep, LateJumpAfterWalkingOffAnEdge) {
    // The step that holds the press counts as air time too: 14/120 ≈ 0.117 s is within the 0.12 s
    // of coyote time, 15/120 = 0.125 s is not.
    for (const int press_step : {1, 14, 15}) {
        Character body = body_in(Grounded{});
        step(body, {}, flat_ground());
        for (int i = 1; i <= press_step; ++i) {
            step(body, {.jump = i == press_step}, {});
        }
        const bool jumps = press_step <= 14;
        if (!jumps) {
            // Without a late jump nothing but gravity has acted, so the body is falling.
            EXPECT_LT(body.velocity.y, 0) << press_step;
            continue;
        }
        // The speed gathered while falling is discarded: a press in step 14 leaves the edge as
        // fast as one in step 1.
        EXPECT_FLOAT_EQ(body.velocity.y, 6.3f - 19.0f * dt) << press_step;
        EXPECT_FALSE(body.can_jump);
        // One late jump per walk-off.
        const float before = body.velocity.y;
        step(body, {.jump = true}, {});
        EXPECT_FLOAT_EQ(body.velocity.y, before - 19.0f * dt) << press_step;
    }
}

TEST(MovementStep, GroundIsIgnoredJustAfterAJump) {
    const struct {
        // Shortly after a jump the ground probe may still hit. At 0.05 s the hit is ignored even
        // for a falling body; at 0.2 s it counts.
        float time_since_jump;
        // A body with no vertical speed lands, a rising one does not, however long ago it jumped.
        float vertical_speed;
        bool lands;
    } cases[] = {{0.05f, -1, false}, {0.2f, -1, true}, {0.2f, 0, true}, {0.2f, 1, false}};
    for (const auto& c : cases) {
        Character body = body_in(Airborne{}, {0, c.vertical_speed, 0});
        body.time_since_jump = c.time_since_jump;
        const StepOutput out = step(body, {}, flat_ground());
        EXPECT_EQ(out.landing.has_value(), c.lands) << c.time_since_jump << " " << c.vertical_speed;
        EXPECT_EQ(std::holds_alternative<Grounded>(body.state), c.lands);
        EXPECT_EQ(out.snap, c.lands);
        if (c.lands) {
            // The landing is the speed before this step's gravity: exactly 1 for a body falling at
            // 1, not 1.16.
            EXPECT_FLOAT_EQ(*out.landing, -c.vertical_speed);
            // Touching down gives the late jump back for the next walk-off.
            EXPECT_TRUE(body.can_jump);
        }
    }
}

TEST(MovementStep, ClimbStart) {
    const struct {
        std::string name;
        // Alters one condition of a setup that otherwise climbs, so a wrong result points at that
        // condition. The lambdas capture nothing, which lets them convert to this plain function
        // pointer.
        void (*change)(Character&, MoveInput&, ProbeResults&);
        bool climbs;
    } cases[] = {
        {"facing the wall", [](Character&, MoveInput&, ProbeResults&) {}, true},
        {"already climbed this jump",
         [](Character& body, MoveInput&, ProbeResults&) { body.climbed_this_jump = true; }, false},
        {"wall too far", [](Character&, MoveInput&, ProbeResults& p) { p.wall_distance = 0.5f; },
         false},
        {"facing 40 degrees away",
         [](Character&, MoveInput& input, ProbeResults&) { input.yaw = glm::radians(40.0f); },
         false},
        {"facing 30 degrees away",
         [](Character&, MoveInput& input, ProbeResults&) { input.yaw = glm::radians(30.0f); },
         true},
        {"falling too fast",
         [](Character& body, MoveInput&, ProbeResults&) { body.velocity.y = -6; }, false},
        {"sloped surface",
         [](Character&, MoveInput&, ProbeResults& p) {
             // Leans back by atan(0.4 / 0.9), about 24 degrees from vertical, too much to count as
             // a wall.
             p.wall_normal = glm::normalize(glm::vec3(0, 0.4f, 0.9f));
         },
         false},
        {"forward barely held",
         [](Character&, MoveInput& input, ProbeResults&) { input.forward = 0.2f; }, false},
    };
    for (const auto& c : cases) {
        Character body = body_in(Airborne{}, {0, 3, -2});
        // Set so that the check below can show the climb clearing it.
        body.sprinting = true;
        MoveInput input = forward(true);
        ProbeResults probes = wall_ahead();
        c.change(body, input, probes);
        const StepOutput out = step(body, input, probes);
        EXPECT_EQ(std::holds_alternative<WallClimbing>(body.state), c.climbs) << c.name;
        if (c.climbs) {
            // The starting step only changes state; the climb's movement begins with the next
            // step.
            EXPECT_EQ(out.translation, glm::vec3(0)) << c.name;
            EXPECT_FALSE(body.sprinting);
            EXPECT_TRUE(body.climbed_this_jump);
            const auto& climbing = std::get<WallClimbing>(body.state);
            EXPECT_EQ(climbing.wall_normal, wall_ahead_normal);
            // The starting step is not charged to the climb time either.
            EXPECT_EQ(climbing.elapsed, 0.0f);
        }
    }

    // Climbing: straight up at climb_speed, pressed into the wall at 1 m/s.
    Character body = body_in(WallClimbing{.elapsed = 0, .wall_normal = wall_ahead_normal});
    const StepOutput out = step(body, forward(), wall_ahead());
    // The push into the wall shows up in the translation but not in the velocity, so it is not
    // carried along when the climb ends.
    EXPECT_EQ(body.velocity, glm::vec3(0, 5.2f, 0));
    EXPECT_FLOAT_EQ(out.translation.y, 5.2f * dt);
    EXPECT_FLOAT_EQ(out.translation.z, -dt);
    EXPECT_FALSE(out.snap);
}

TEST(MovementStep, ClimbLimits) {
    const struct {
        std::string name;
        // The step's own time is added before the 0.6 s limit is checked: 0.59 + 0.0083 ≈ 0.598
        // goes on, 0.595 + 0.0083 ≈ 0.603 ends.
        float elapsed;
        // Going on allows a wider angle than starting: 50 degrees keeps a climb, though 40 degrees
        // already prevents a new one.
        float yaw_degrees;
        float forward;
        bool wall_hit;
        bool keeps_climbing;
    } cases[] = {
        {"going on", 0, 0, 1, true, true},
        {"turned 50 degrees", 0, 50, 1, true, true},
        {"turned 60 degrees", 0, 60, 1, true, false},
        {"just before the time is up", 0.59f, 0, 1, true, true},
        {"time is up", 0.595f, 0, 1, true, false},
        {"forward let go", 0, 0, 0.2f, true, false},
        {"wall ray misses", 0, 0, 1, false, false},
    };
    for (const auto& c : cases) {
        Character body = body_in(
            WallClimbing{.elapsed = c.elapsed, .wall_normal = wall_ahead_normal}, {0, 5.2f, 0});
        // Without this, a climb that has just ended could start again while the wall is still in
        // reach. can_jump is cleared below to undo what body_in set.
        body.climbed_this_jump = true;
        body.can_jump = false;
        ProbeResults probes = wall_ahead();
        probes.wall_hit = c.wall_hit;
        step(body, {.forward = c.forward, .yaw = glm::radians(c.yaw_degrees)}, probes);
        EXPECT_EQ(std::holds_alternative<WallClimbing>(body.state), c.keeps_climbing) << c.name;
        if (!c.keeps_climbing) {
            // The rise is cut to 0.3 × 5.2, then this step's gravity acts.
            EXPECT_TRUE(std::holds_alternative<Airborne>(body.state)) << c.name;
            EXPECT_FLOAT_EQ(body.velocity.y, 0.3f * 5.2f - 19.0f * dt) << c.name;
        }
    }
}

TEST(MovementStep, KickOffFromTheWall) {
    MovementTuning strong = tuning();
    strong.wall_climb.kick_off_speed = 30;  // past the horizontal cap, which a kick-off ignores
    for (const float kick_off_speed : {5.5f, 30.0f}) {
        // 22 is the horizontal cap, so the strong copy is used for 30 alone.
        const MovementTuning& values = kick_off_speed > 22 ? strong : tuning();
        Character body =
            body_in(WallClimbing{.elapsed = 0.2f, .wall_normal = wall_ahead_normal}, {0, 5.2f, 0});
        body.climbed_this_jump = true;
        body.can_jump = false;
        const StepOutput out = step(body, {.forward = 1, .jump = true}, wall_ahead(), dt, values);
        // The kick replaces the climb velocity: 5.0 up instead of 5.2, plus the kick-off speed
        // along the wall normal. Gravity does not act until the next step, so the translation is
        // exactly this times dt.
        const glm::vec3 expected{0, 5.0f, kick_off_speed};
        EXPECT_EQ(body.velocity, expected);
        EXPECT_EQ(out.translation, expected * dt);
        EXPECT_FALSE(out.snap);
        EXPECT_TRUE(std::holds_alternative<Airborne>(body.state));
        // The kick-off counts as a jump and restarts this clock.
        EXPECT_EQ(body.time_since_jump, 0.0f);
        // The press is used up, so it cannot trigger another jump from the buffer.
        EXPECT_EQ(body.jump_buffer_age, Character::never);

        // Facing the wall again with forward and jump held: no second climb, no late jump.
        step(body, {.forward = 1, .jump = true}, wall_ahead(), dt, values);
        EXPECT_TRUE(std::holds_alternative<Airborne>(body.state));
        EXPECT_FLOAT_EQ(body.velocity.y, 5.0f - 19.0f * dt);
    }
}

TEST(MovementStep, MantleTimingAndPath) {
    // Steps of 1/64 s add up exactly, so the step in which the 0.30 s mantle ends is certain.
    constexpr float step_64 = 1.0f / 64.0f;
    const glm::vec3 ledge{0, 1.0f, -0.6f};
    for (const LedgeFit fit : {LedgeFit::Standing, LedgeFit::CrouchOnly}) {
        Character body = body_in(Airborne{});
        body.sprinting = true;
        // With neither ground nor wall hit, the ledge alone decides the outcome.
        const ProbeResults probes{.ledge_point = ledge, .ledge_fit = fit};
        StepOutput out = step(body, forward(), probes, step_64);
        ASSERT_TRUE(std::holds_alternative<Mantling>(body.state));
        // A copy, since later steps replace the state it comes from.
        const Mantling mantle = std::get<Mantling>(body.state);
        EXPECT_NEAR(mantle.duration, 0.30f, 1e-6f);  // 0.18 + 1.0 m × 0.12
        EXPECT_EQ(mantle.target, ledge);
        EXPECT_EQ(mantle.end_crouched, fit == LedgeFit::CrouchOnly);
        // The body crouches during the mantle for both fits; whether it stands again is settled at
        // the end.
        EXPECT_TRUE(body.crouched);
        EXPECT_FALSE(body.sprinting);
        EXPECT_EQ(body.velocity, glm::vec3(0));
        EXPECT_EQ(out.translation, glm::vec3(0));

        int steps = 0;
        float last_height = 0;
        // The bound of 100 steps makes a mantle that never ends fail the count below instead of
        // hanging the test.
        while (std::holds_alternative<Mantling>(body.state) && steps < 100) {
            ++steps;
            // The press in step 16 is not the mantle's business, but it stays buffered.
            out = step(body, {.forward = 1, .jump = steps == 16}, {}, step_64);
            // The step does not move the body itself, so the test applies each translation to
            // follow the path.
            body.position += out.translation;
            EXPECT_FALSE(out.snap);
            EXPECT_FALSE(out.landing.has_value());
            if (steps <= 11) {  // rising: 11/64 s is under 0.6 of the mantle time
                EXPECT_EQ(body.position.x, 0.0f);
                EXPECT_EQ(body.position.z, 0.0f);
                EXPECT_GT(body.position.y, last_height);
                EXPECT_EQ(body.velocity, glm::vec3(0));
            } else {
                // From step 12 on (12/64 ≈ 0.188 s, past 0.6 × 0.30 = 0.18 s) the body goes across
                // at a constant height, 5 cm above the ledge.
                EXPECT_FLOAT_EQ(body.position.y, 1.05f);
            }
            last_height = body.position.y;
        }
        EXPECT_EQ(steps, 20);  // 19/64 s < 0.30 s ≤ 20/64 s
        EXPECT_NEAR(body.position.x, 0, tolerance);
        EXPECT_NEAR(body.position.z, -0.6f, tolerance);
        EXPECT_TRUE(std::holds_alternative<Grounded>(body.state));
        // The mantle hands over a forward speed of 4.6 although the velocity was zero during the
        // rise.
        EXPECT_NEAR(glm::length(body.velocity - glm::vec3(0, 0, -4.6f)), 0, tolerance);
        EXPECT_EQ(body.crouched, fit == LedgeFit::CrouchOnly);

        // 5/64 s after the press, within the buffer: the first step on the ledge jumps.
        step(body, {}, flat_ground(), step_64);
        EXPECT_TRUE(std::holds_alternative<Airborne>(body.state));
        EXPECT_FLOAT_EQ(body.velocity.y, 6.3f - 19.0f * step_64);
    }
}

TEST(MovementStep, WhichLedgesAreMantled) {
    const struct {
        std::string name;
        bool climbing;
        float vertical_speed;
        // Both limits, 0.25 and 1.35, are included. For a rising body the expected rise, v² / (2 ×
        // 19), has to pass the ledge by about 0.15 m before the mantle is skipped: a rise of 0.99
        // skips 0.80 but not 0.86.
        float ledge_height;
        bool mantles;
    } cases[] = {
        {"highest ledge", false, 0, 1.35f, true},
        {"too high", false, 0, 1.4f, false},
        {"lowest ledge", false, 0, 0.25f, true},
        {"too low", false, 0, 0.2f, false},
        // Rising at the jump speed: 6.3 − 19/120 after gravity, a rise of about 0.99 m.
        {"jump clears it anyway", false, 6.3f, 0.80f, false},
        {"jump does not clear it", false, 6.3f, 0.86f, true},
        // Climbing at 5.2: a rise of about 0.71 m clears ledges lower than about 0.56 m.
        {"climb clears it anyway", true, 5.2f, 0.55f, false},
        {"climb does not clear it", true, 5.2f, 0.58f, true},
    };
    for (const auto& c : cases) {
        Character body =
            c.climbing ? body_in(WallClimbing{.elapsed = 0.1f, .wall_normal = wall_ahead_normal},
                                 {0, c.vertical_speed, 0})
                       : body_in(Airborne{}, {0, c.vertical_speed, 0});
        body.climbed_this_jump = c.climbing;
        // A climb needs its wall hit to go on, so the climbing cases supply one beside the ledge.
        ProbeResults probes = c.climbing ? wall_ahead() : ProbeResults{};
        probes.ledge_point = {0, c.ledge_height, -0.5f};
        probes.ledge_fit = LedgeFit::Standing;
        step(body, forward(), probes);
        EXPECT_EQ(std::holds_alternative<Mantling>(body.state), c.mantles) << c.name;
    }
}

TEST(MovementStep, AirSteeringAndBrake) {
    // Forward is -z; the body moves along z at the given speed.
    const struct {
        std::string name;
        float velocity_z;
        // Against 10 m/s the input takes off just 10/120 ≈ 0.083 per step; a drift of 1 gets the
        // full 4.6 × 40 / 120 ≈ 1.53 and reverses to about -0.53. At -10 nothing changes: the air
        // neither adds speed past the cap nor takes any away.
        float velocity_z_after;
    } cases[] = {
        {"braking at speed", 10, 10 - 10.0f * dt},
        {"turning a slow drift", 1, 1 - 4.6f * 40 * dt},
        {"from rest", 0, -4.6f * 40 * dt},
        {"already faster than the cap", -10, -10},
    };
    for (const auto& c : cases) {
        Character body = body_in(Airborne{}, {0, 0, c.velocity_z});
        const StepOutput out = step(body, forward(), {});
        EXPECT_NEAR(body.velocity.z, c.velocity_z_after, tolerance) << c.name;
        EXPECT_FLOAT_EQ(body.velocity.y, -19.0f * dt) << c.name;
        EXPECT_FALSE(out.snap);
    }
}

TEST(MovementStep, HorizontalSpeedIsCapped) {
    const MovementState states[] = {Grounded{}, Sliding{}, Airborne{}};
    for (const MovementState& state : states) {
        // Far enough above 22 that one step of friction or deceleration cannot bring it under, so
        // the cap decides the result.
        Character body = body_in(state, {30, 0, 0});
        // Held from before, so no fresh press starts a boosted slide from the ground.
        body.crouch_held = true;
        step(body, {.crouch = true},
             std::holds_alternative<Airborne>(state) ? ProbeResults{} : flat_ground());
        EXPECT_FLOAT_EQ(horizontal_speed(body.velocity), 22.0f) << state.index();
    }
}

TEST(MovementStep, WalkingSprintingAndStopping) {
    const struct {
        std::string name;
        MoveInput input;
        glm::vec3 velocity_after;
        bool sprinting;
    } cases[] = {
        // From rest the wish speed times 12/s, for one step.
        {"walk", forward(), {0, 0, -4.6f * 12 * dt}, false},
        {"sprint", forward(true), {0, 0, -7.0f * 12 * dt}, true},
        {"sprint held walking back",
         {.forward = -1, .sprint = true},
         {0, 0, 4.6f * 12 * dt},
         false},
        {"sprint held strafing", {.strafe = 1, .sprint = true}, {4.6f * 12 * dt, 0, 0}, false},
    };
    for (const auto& c : cases) {
        Character body = body_in(Grounded{});
        ProbeResults probes = flat_ground();
        // A small gap under the body, which the step has to close with a downward translation of
        // the same size.
        probes.ground_gap = 0.05f;
        const StepOutput out = step(body, c.input, probes);
        EXPECT_NEAR(glm::length(body.velocity - c.velocity_after), 0, tolerance) << c.name;
        EXPECT_EQ(body.sprinting, c.sprinting) << c.name;
        EXPECT_TRUE(out.snap);
        EXPECT_NEAR(out.translation.y, -0.05f, tolerance) << c.name;
    }

    // Below stop_speed friction takes 2.0 × 7 × dt per step: 1 m/s stops in the ninth step.
    Character body = body_in(Grounded{}, {0, 0, -1});
    step(body, {}, flat_ground());
    EXPECT_NEAR(body.velocity.z, -(1 - 2.0f * 7 * dt), tolerance);
    // Starts at 2 because the first step was taken above. After eight steps about 1 - 8 × 0.117 ≈
    // 0.067 m/s is left.
    for (int i = 2; i <= 8; ++i) {
        step(body, {}, flat_ground());
    }
    EXPECT_LT(body.velocity.z, 0);
    step(body, {}, flat_ground());
    // Exactly zero: friction stops the body and does not push it backwards.
    EXPECT_EQ(body.velocity, glm::vec3(0));
}

TEST(MovementStep, SlideRunsOutOnTheFlat) {
    Character body = body_in(Sliding{}, {0, 0, -5});
    body.crouched = true;
    body.crouch_held = true;
    int steps = 0;
    float speed = 5;
    while (std::holds_alternative<Sliding>(body.state) && steps < 200) {
        ++steps;
        step(body, {.crouch = true}, flat_ground());
        EXPECT_NEAR(horizontal_speed(body.velocity), speed - 3.5f * dt, tolerance);
        // Takes the measured speed, so rounding does not add up over the 62 comparisons.
        speed = horizontal_speed(body.velocity);
    }
    EXPECT_EQ(steps, 62);  // 5 − 62 × 3.5/120 is the first speed under 3.2
    EXPECT_TRUE(std::holds_alternative<Grounded>(body.state));
    EXPECT_TRUE(body.crouched);
}

TEST(MovementStep, SlideOnAHill) {
    // 15 degrees, falling away toward +x; the body stands still facing -z with the boost spent.
    const float tilt = glm::radians(15.0f);
    ProbeResults hill = flat_ground();
    // 15 degrees is above the 12 degree minimum for a hill. On one, a body with crouch held from
    // before starts to slide even from rest, far below the 3.2 end speed used on the flat.
    hill.ground_normal = {std::sin(tilt), std::cos(tilt), 0};
    Character body = body_in(Grounded{});
    body.crouch_held = true;
    body.slide_boost_timer = 1;
    step(body, {.crouch = true}, hill);
    ASSERT_TRUE(std::holds_alternative<Sliding>(body.state));
    EXPECT_GT(body.velocity.x, 0);
    for (int i = 0; i < 120; ++i) {
        step(body, {.crouch = true}, hill);
    }
    EXPECT_TRUE(std::holds_alternative<Sliding>(body.state));
    EXPECT_GT(body.velocity.x, 2.0f);

    // Crouch let go under a low ceiling: the slide goes on; with room the body stands.
    ProbeResults low_ceiling = hill;
    low_ceiling.can_stand = false;
    // Empty input means crouch is released, but without room to stand the slide cannot end that
    // way.
    step(body, {}, low_ceiling);
    EXPECT_TRUE(std::holds_alternative<Sliding>(body.state));
    const glm::vec3 velocity = body.velocity;
    step(body, {}, hill);
    EXPECT_TRUE(std::holds_alternative<Grounded>(body.state));
    EXPECT_FALSE(body.crouched);
    // The step that ends the slide leaves the velocity untouched: no slope pull, deceleration or
    // walking friction.
    EXPECT_EQ(body.velocity, velocity);
}

TEST(MovementStep, SlideSteering) {
    // Sliding toward -z while holding right (+x): turned by 70 degrees per second at most.
    Character body = body_in(Sliding{}, {0, 0, -8});
    body.crouched = true;
    body.crouch_held = true;
    step(body, {.strafe = 1, .crouch = true}, flat_ground());
    // 70/120 ≈ 0.58 degrees in one step, though the input points 90 degrees away from the motion.
    const float turn = glm::radians(70.0f * dt);
    const float speed = 8 - 3.5f * dt;
    EXPECT_NEAR(body.velocity.x, speed * std::sin(turn), tolerance);
    // Turning keeps the speed, so deceleration alone shortens the vector.
    EXPECT_NEAR(body.velocity.z, -speed * std::cos(turn), tolerance);

    // Sliding exactly where the input points, at any yaw, goes straight on: a cosine rounded
    // past 1 must not turn the slide aside.
    for (int i = 0; i < 3600; ++i) {
        // Tenths of a degree, once around the circle.
        const float yaw = static_cast<float>(i) * std::numbers::pi_v<float> / 1800;
        const glm::vec3 facing{-std::sin(yaw), 0, -std::cos(yaw)};
        Character sliding = body_in(Sliding{}, facing * 8.0f);
        sliding.crouched = true;
        sliding.crouch_held = true;
        step(sliding, {.forward = 1, .yaw = yaw, .crouch = true}, flat_ground());
        // Stops at the first bad yaw instead of reporting up to 3600 of them.
        ASSERT_NEAR(glm::length(sliding.velocity - facing * speed), 0, tolerance) << yaw;
    }
}

}  // namespace
