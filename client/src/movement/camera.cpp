/*
 * Turns mouse motion into the body's yaw and pitch, and places the camera at the body's eyes each
 * frame. mouse_look writes the angles and latches jump presses for the fixed step; camera_follow
 * reads the angles together with the positions and velocity that the fixed step left. Eye height,
 * field of view, roll and landing dip are kept in Character between frames, each easing toward a
 * target chosen from the current state.
 */
#include "movement/camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cameras.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/transform.hpp"
#include "engine/window/input.hpp"
#include "movement/character.hpp"
#include "movement/cursor.hpp"
#include "movement/movement_plugin.hpp"
#include "movement/tuning.hpp"

namespace harrowfen_client::movement {

namespace {
// Lower bound of the divisor in the field-of-view kick, so a tuning whose full kick speed equals
// or falls below the walk speed cannot divide by zero or flip the sign.
constexpr float min_kick_span = 0.1f;  // m/s
// Rates per second for smooth_toward. In a frame of 1/60 s, 40 closes about 49% of the remaining
// distance and 10 about 15%.
constexpr float dip_rate = 40.0f;
constexpr float roll_rate = 10.0f;
}  // namespace

glm::quat view_rotation(float yaw, float pitch, float roll) {
    // The product applies from right to left: roll, then pitch, then yaw. With yaw outermost,
    // turning stays about the world's vertical however far the view is pitched.
    return glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0)) *
           glm::angleAxis(roll, glm::vec3(0, 0, 1));
}

void mouse_look(engine::app::SystemContext& ctx) {
    const auto body_entity = ctx.world.single<Character>();
    const auto& tuning = ctx.required_resource<MovementTuning>();
    if (!body_entity || !cursor_captured(ctx.world)) {
        return;
    }
    Character& body = ctx.world.required_get<Character>(*body_entity);
    const glm::vec2 motion = ctx.required_resource<engine::window::MouseMotion>().delta;
    const float k = tuning.camera.mouse_degrees_per_pixel * std::numbers::pi_v<float> / 180.0f;
    // An angle that overflowed would stay NaN for good and freeze the view and the body with it;
    // such a turn is not taken.
    if (const float yaw = body.yaw - motion.x * k; std::isfinite(yaw)) {
        body.yaw = yaw;
    }
    // The check has to come before the clamp, since std::clamp passes a NaN through unchanged.
    if (const float pitch = body.pitch - motion.y * k; std::isfinite(pitch)) {
        body.pitch = std::clamp(pitch, -pitch_limit, pitch_limit);
    }
    if (ctx.required_resource<engine::window::ButtonInput<engine::window::Key>>().just_pressed(
            engine::window::Key::Space)) {
        // Only ever set here and cleared by CharacterController, so a press in a frame that runs
        // no fixed step is kept for the next one.
        ctx.required_resource_mut<PendingPresses>().jump = true;
    }
}

void camera_follow(engine::app::SystemContext& ctx) {
    using engine::scene::Transform;
    engine::ecs::World& w = ctx.world;
    const auto body_entity = w.single<Character>();
    const auto camera_entity = w.single<cameras::MainCamera>();
    const auto& t = ctx.required_resource<MovementTuning>();
    // If one entity were both, the camera's transform would overwrite the body's.
    if (!body_entity || !camera_entity || *body_entity == *camera_entity) {
        return;
    }
    Character& body = w.required_get<Character>(*body_entity);
    const float dt = ctx.time().delta_secs();

    // The fraction of a fixed step that has passed since the last one. At 0.25 the body is drawn
    // at three quarters of its previous position and one quarter of its current one, which hides
    // the step rate at the cost of trailing the simulation slightly.
    const float a = w.required_resource<engine::app::FixedTime>().overstep_fraction();
    const glm::vec3 p = (1.0f - a) * body.previous_position + a * body.position;
    if (auto* transform = w.get<Transform>(*body_entity)) {
        transform->translation = p;
    }

    // Vertical speed is left out, so a fall or a jump alone does not widen the view.
    const float speed = glm::length(glm::vec2(body.velocity.x, body.velocity.z));
    // With a walk speed of 4 and a full kick speed of 8, moving at 6 m/s gives 0.5, half of the
    // extra degrees.
    const float kick =
        std::clamp((speed - t.ground.walk_speed) /
                       std::max(t.camera.fov_kick_full_speed - t.ground.walk_speed, min_kick_span),
                   0.0f, 1.0f);
    const float fov_target = t.camera.base_fov_degrees + kick * t.camera.fov_kick_degrees;
    const float roll_target = std::holds_alternative<Sliding>(body.state)
                                  ? -glm::radians(t.camera.slide_roll_degrees)
                                  : 0.0f;
    const float eye_target =
        body.crouched ? t.body.crouched_eye_height : t.body.standing_eye_height;

    // The exchange takes the landing even when it is too soft to show, so each one is handled
    // once. The larger of the old and new targets wins, so a light landing during a deep dip
    // neither adds to it nor cuts it short.
    if (const auto landing = std::exchange(body.landing_impact, std::nullopt);
        landing && *landing > t.camera.landing_dip_min_speed) {
        body.landing_dip_target = std::max(
            body.landing_dip_target,
            std::min((*landing - t.camera.landing_dip_min_speed) * t.camera.landing_dip_per_speed,
                     t.camera.landing_dip_max));
    }
    // The target itself decays to zero while the dip chases it at the faster dip_rate, which gives
    // a quick drop followed by a recovery at the tuned pace.
    body.landing_dip_target *= std::exp(-t.camera.landing_dip_recovery * dt);
    body.landing_dip = smooth_toward(body.landing_dip, body.landing_dip_target, dip_rate, dt);
    body.eye_height = smooth_toward(body.eye_height, eye_target, t.camera.eye_height_smoothing, dt);
    body.fov_degrees = smooth_toward(body.fov_degrees, fov_target, t.camera.fov_smoothing, dt);
    body.roll = smooth_toward(body.roll, roll_target, roll_rate, dt);

    auto* camera = w.get<Transform>(*camera_entity);
    if (camera != nullptr) {
        camera->translation = p + glm::vec3(0.0f, body.eye_height - body.landing_dip, 0.0f);
        // Yaw and pitch are used unsmoothed so that the view does not lag behind the mouse; only
        // the roll is eased.
        camera->rotation = view_rotation(body.yaw, body.pitch, body.roll);
    }
    if (auto* projection = w.get<engine::render::Projection>(*camera_entity)) {
        if (auto* perspective = std::get_if<engine::render::PerspectiveProjection>(projection)) {
            perspective->fov_y = glm::radians(body.fov_degrees);
        }
    }
}

}  // namespace harrowfen_client::movement
