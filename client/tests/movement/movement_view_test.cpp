// Mouse look, the following camera and the first-person hands, frame by frame on the real
// application (no physics world, so the fixed step leaves the body where the test puts it).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "cameras.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/scene/transform.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "movement/character.hpp"
#include "movement/hands.hpp"
#include "movement/movement_plugin.hpp"
#include "movement/tuning.hpp"
#include "support.hpp"

using namespace harrowfen_client::movement;
using engine::scene::Transform;
using engine::window::CursorGrabMode;
using engine::window::Key;
using harrowfen_test::frame_time;

namespace {

// A headless application with one body at (10, 0, 10). Tests set input or body state, run a frame
// with app.update and read what the systems made of it. The expected numbers below are those of
// the built-in tuning.
struct ViewApp {
    engine::app::App app;
    engine::ecs::Entity body;

    ViewApp() {
        app.add_plugin(engine::window::HeadlessWindowPlugin{});
        app.add_plugin(engine::render::RenderPlugin{});
        app.add_plugin(MovementPlugin{"no-such-file.toml"});
        app.add_systems(engine::app::Stage::Startup, harrowfen_client::cameras::spawn_cameras);
        body = app.world().spawn_with(Character::spawned({10, 0, 10}, 0.0f, built_in_tuning()),
                                      Transform::from_translation({10, 0, 10}));
        // A frame of zero length runs Startup, so the cameras and the hands exist before a test
        // looks for them, while no time has passed.
        app.update(0);
    }
    // The reference points into the world, so a change made through it is what the next update
    // works on.
    Character& character() { return app.world().required_get<Character>(body); }
    void capture(bool captured) {
        engine::window::primary_window(app.world())->cursor.grab_mode =
            captured ? CursorGrabMode::Locked : CursorGrabMode::None;
    }
    // Motion is only queued here; it takes effect in the next app.update, under the grab mode set
    // by then.
    void mouse(glm::vec2 delta) {
        app.world().resource_mut<engine::window::InputEvents>()->push(
            engine::window::MouseMotionEvent{delta});
    }
    void key(Key k, bool down) {
        app.world().resource_mut<engine::window::InputEvents>()->push(
            engine::window::KeyEvent{k, down});
    }
    Transform& camera() {
        return app.world().required_get<Transform>(
            *app.world().single<harrowfen_client::cameras::MainCamera>());
    }
};

}  // namespace

TEST(MouseLook, TurnsOnlyWhileCapturedAndLatchesOneJump) {
    ViewApp v;
    v.mouse({100, 0});
    v.key(Key::Space, true);
    v.app.update(frame_time);
    EXPECT_EQ(v.character().yaw, 0.0f) << "free cursor: no look";
    EXPECT_FALSE(v.app.world().resource<PendingPresses>()->jump) << "free cursor: no latch";

    v.capture(true);
    // Space went down while the cursor was free. Letting it go here makes the press further down a
    // fresh one.
    v.key(Key::Space, false);
    v.mouse({100, 0});
    v.app.update(frame_time);
    // 100 pixels at 0.126 degrees each make 12.6 degrees, and yaw falls as the mouse goes right.
    EXPECT_NEAR(glm::degrees(v.character().yaw), -12.6f, 1e-4f) << "mouse right turns right";

    // A million pixels down would be 126,000 degrees, so the pitch has to stop at its lower limit
    // of -1.5 radians, about -86 degrees.
    v.mouse({0, 1e6f});
    v.key(Key::Space, true);
    v.app.update(frame_time);
    EXPECT_EQ(v.character().pitch, -1.5f);
    EXPECT_TRUE(v.app.world().resource<PendingPresses>()->jump);
    // The key must come up for a frame before it can go down again. The latch is a flag and not a
    // count, so the second press leaves it as it was.
    v.key(Key::Space, false);
    v.app.update(frame_time);
    v.key(Key::Space, true);
    v.app.update(frame_time);
    EXPECT_TRUE(v.app.world().resource<PendingPresses>()->jump)
        << "a second press is the same one jump";
}

TEST(MouseLook, NeverTakesANonFiniteAngle) {
    ViewApp v;
    v.capture(true);
    // Set once, before the loop. Each case must leave both angles exactly as they were, hence the
    // comparisons without a tolerance.
    v.character().yaw = 0.25f;
    v.character().pitch = -0.5f;
    const float huge = 3.0e38f;  // finite, but its turn over 1,000 pixels is not
    const struct {
        float degrees_per_pixel;
        glm::vec2 motion;
    } cases[] = {
        {huge, {1000, 0}},
        {huge, {0, -1000}},
        {huge, {-1000, 1000}},
        {std::numeric_limits<float>::infinity(), {0, 0}},  // 0 × inf is NaN
    };
    for (const auto& c : cases) {
        // Written straight into the live resource. 3.0e38 × 1000 is beyond the largest float,
        // about 3.4e38, so the turn becomes infinite although the setting itself is finite.
        v.app.world().resource_mut<MovementTuning>()->camera.mouse_degrees_per_pixel =
            c.degrees_per_pixel;
        v.mouse(c.motion);
        v.app.update(frame_time);
        EXPECT_EQ(v.character().yaw, 0.25f) << c.motion.x << ", " << c.motion.y;
        EXPECT_EQ(v.character().pitch, -0.5f) << c.motion.x << ", " << c.motion.y;
    }
    // The view is not frozen: a usable sensitivity turns it again at once.
    *v.app.world().resource_mut<MovementTuning>() = built_in_tuning();
    // Right and up: yaw drops by 12.6 degrees and pitch rises by 12.6, measured from the angles
    // kept through the cases above.
    v.mouse({100, -100});
    v.app.update(frame_time);
    EXPECT_NEAR(glm::degrees(v.character().yaw - 0.25f), -12.6f, 1e-3f);
    EXPECT_NEAR(glm::degrees(v.character().pitch + 0.5f), 12.6f, 1e-3f);
}

TEST(CameraFollow, InterpolatesBetweenFixedStepsAndSmoothsTheView) {
    ViewApp v;
    Character& body = v.character();
    // The two positions stand for the ends of the last fixed step. The drawn transform has to lie
    // between them, by the share of the next step that has already passed.
    body.previous_position = {0, 0, 0};
    body.position = {0, 0, -1};
    v.app.update(12'500'000);  // one fixed step, then half a step of overstep
    const float a = v.app.world().resource<engine::app::FixedTime>()->overstep_fraction();
    ASSERT_NEAR(a, 0.5f, 1e-6f);
    // Half way from z = 0 to z = -1. The body's own position stays at the end of the step; only
    // the transform is blended.
    EXPECT_NEAR(v.app.world().get<Transform>(v.body)->translation.z, -0.5f, 1e-5f);
    EXPECT_NEAR(v.camera().translation.y, v.character().eye_height - v.character().landing_dip,
                1e-6f);

    // Sprinting at 7 m/s aims the view at 78.375 degrees; the field of view follows it.
    v.character().velocity = {7, 0, 0};
    // 120 frames are two seconds, long enough for the eased field of view to settle within a
    // thousandth of a degree.
    for (int i = 0; i < 120; ++i) {
        v.app.update(frame_time);
    }
    EXPECT_NEAR(v.character().fov_degrees, 78.375f, 1e-3f);
    const auto camera = *v.app.world().single<harrowfen_client::cameras::MainCamera>();
    // The character keeps its field of view in degrees, the projection in radians.
    EXPECT_NEAR(std::get<engine::render::PerspectiveProjection>(
                    v.app.world().required_get<engine::render::Projection>(camera))
                    .fov_y,
                glm::radians(78.375f), 1e-4f);
}

// The cases fit a dip of 0.025 for each unit of impact above 4, capped at 0.22. An impact of 10
// gives 6 × 0.025 = 0.15; 12.8 gives 8.8 × 0.025 = 0.22, just at the cap, where 30 stays too.
TEST(CameraFollow, LandingDips) {
    struct Case {
        float landing;
        float expected_target;  // before this frame's decay
    };
    for (const Case c :
         {Case{4.0f, 0.0f}, Case{10.0f, 0.15f}, Case{12.8f, 0.22f}, Case{30.0f, 0.22f}}) {
        ViewApp v;
        v.character().landing_impact = c.landing;
        v.app.update(frame_time);
        // One frame at a rate of 9 per second keeps exp(-0.15), about 0.861, so a target of 0.15
        // reads about 0.129 after the update.
        const float decay = std::exp(-9.0f * static_cast<float>(frame_time) / 1e9f);
        EXPECT_NEAR(v.character().landing_dip_target, c.expected_target * decay, 1e-5f)
            << c.landing;
        EXPECT_FALSE(v.character().landing_impact) << "taken by the camera";
    }
    // A weaker landing during a stronger dip does not lower it.
    ViewApp v;
    // An impact of 8 alone asks for 4 × 0.025 = 0.1. The larger 0.2 stays and merely decays, to
    // about 0.172.
    v.character().landing_dip_target = 0.2f;
    v.character().landing_impact = 8.0f;
    v.app.update(frame_time);
    EXPECT_NEAR(v.character().landing_dip_target, 0.2f * std::exp(-9.0f * 0.016666666f), 1e-5f);
}

TEST(Hands, RigFollowsTheBodyAndEasesTheSway) {
    ViewApp v;
    auto& w = v.app.world();
    ASSERT_EQ(w.count<HandsRig>(), 1u);
    EXPECT_EQ(w.count<Hand>(), 2u);
    const auto overlay = *w.single<harrowfen_client::cameras::ViewmodelCamera>();
    EXPECT_EQ(w.parent_of(*w.single<HandsRig>()), overlay);
    std::size_t parts = 0;
    // Entities on other layers or under other parents are passed over, so the count after the loop
    // is needed: without it, a loop that matched nothing would pass.
    for (auto [e, layers] : w.view<engine::render::RenderLayers>()) {
        if (w.parent_of(e) && w.has<Hand>(*w.parent_of(e))) {
            EXPECT_EQ(layers.mask, 2u);
            ++parts;
        }
    }
    EXPECT_EQ(parts, 10u);

    // 200 px to the right with the cursor captured: the sway heads for (-0.05, 0), not (-0.1, 0).
    v.capture(true);
    v.mouse({200, 0});
    v.app.update(frame_time);
    // The share of the remaining way covered in one frame: 1 - exp(-0.2), about 0.181, so the sway
    // reads about -0.0091.
    const float a12 = 1.0f - std::exp(-12.0f * static_cast<float>(frame_time) / 1e9f);
    EXPECT_NEAR(w.get<HandsRig>(*w.single<HandsRig>())->sway.x, -0.05f * a12, 1e-6f);

    // A sensitivity whose product with the motion overflows a float still clamps the sway.
    w.resource_mut<MovementTuning>()->hands.mouse_sway_per_pixel = 3.0e38f;
    v.mouse({200, 0});
    v.app.update(frame_time);
    const glm::vec2 sway = w.get<HandsRig>(*w.single<HandsRig>())->sway;
    EXPECT_TRUE(std::isfinite(sway.x) && std::isfinite(sway.y));
    // Two frames towards the same clamped target leave (1 - a12) squared of the way, about 0.67,
    // so the sway is about -0.0165.
    EXPECT_NEAR(sway.x, -0.05f * (1.0f - (1.0f - a12) * (1.0f - a12)), 1e-6f);
    w.resource_mut<MovementTuning>()->hands = built_in_tuning().hands;

    // Standing still, a hand moves only by the idle term around its rest pose.
    v.capture(false);
    v.character().state = Grounded{};
    // Four seconds let the sway and the earlier pose ease out before the rest pose is measured.
    for (int i = 0; i < 240; ++i) {
        v.app.update(frame_time);
    }
    for (auto [e, hand, transform] : w.view<Hand, Transform>()) {
        // The side is signed, positive for the right hand, so one formula gives the mirrored rest
        // positions 0.2 and -0.2.
        EXPECT_NEAR(transform.translation.x, 0.2f * hand.side, 1e-4f);
        EXPECT_NEAR(transform.translation.y, -0.21f, 0.0041f);
        EXPECT_NEAR(transform.translation.z, -0.3f, 1e-4f);
    }

    // The rig hangs under the camera and not under the body, yet it must go with the body within
    // one frame.
    w.despawn(v.body);
    v.app.update(frame_time);
    EXPECT_EQ(w.count<HandsRig>(), 0u);
    EXPECT_EQ(w.count<Hand>(), 0u);
}

TEST(Hands, PosesForSlidingAndFalling) {
    struct Case {
        const char* name;
        MovementState state;
        glm::vec3 velocity;
        glm::vec3 right;  // expected translation of each hand, up to the 0.004 m idle bob
        glm::vec3 left;
    };
    const std::vector<Case> cases = {
        {"sliding", Sliding{}, {0, 0, 0}, {0.28f, -0.33f, -0.24f}, {-0.24f, -0.18f, -0.42f}},
        // Falling at 20 m/s: the lag is capped at +0.08.
        {"falling", Airborne{}, {0, -20, 0}, {0.225f, -0.13f, -0.3f}, {-0.225f, -0.13f, -0.3f}},
    };
    for (const Case& c : cases) {
        ViewApp v;
        auto& w = v.app.world();
        for (int i = 0; i < 180; ++i) {
            // Set again before each frame, so the pose eases towards this state and velocity
            // whatever the last frame made of them.
            v.character().state = c.state;
            v.character().velocity = c.velocity;
            v.app.update(frame_time);
        }
        for (auto [e, hand, transform] : w.view<Hand, Transform>()) {
            // The sliding pose is not mirrored, so each hand has its own expected position. In the
            // fall both hands rise from -0.21 by the capped 0.08 to -0.13.
            const glm::vec3 expected = hand.side > 0 ? c.right : c.left;
            EXPECT_NEAR(transform.translation.x, expected.x, 1e-3f)
                << c.name << " side " << hand.side;
            EXPECT_NEAR(transform.translation.y, expected.y, 0.0045f)
                << c.name << " side " << hand.side;
            EXPECT_NEAR(transform.translation.z, expected.z, 1e-3f)
                << c.name << " side " << hand.side;
        }
    }
}
