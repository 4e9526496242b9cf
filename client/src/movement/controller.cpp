/*
 * Moves the body through the collision world, one fixed step at a time. CharacterController
 * gathers the held keys and the latched jump and calls advance_body, which probes the
 * surroundings, lets movement_step decide the state and the wanted translation, and has
 * move_character carry that out against the geometry. Contacts then trim the velocity for the next
 * step, and a non-finite result is rolled back. Jump presses arrive from mouse_look through
 * PendingPresses, and landings leave for camera_follow through landing_impact.
 */
#include "movement/controller.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/collision/character_move.hpp"
#include "engine/collision/physics.hpp"
#include "engine/log/log.hpp"
#include "engine/scene/finite.hpp"
#include "engine/window/input.hpp"
#include "movement/cursor.hpp"

namespace harrowfen_client::movement {

using engine::collision::Capsule;
using engine::collision::CollisionWorld;
using engine::scene::finite;

namespace {

// The clearance kept between body and surfaces. It is the offset given to move_character, so a
// resting body floats by this much, and the ground gap, headroom and ledge point all allow for it;
// these uses have to agree.
constexpr float probe_gap = 0.02f;
constexpr float ground_probe_distance = 0.14f;
// Starting 0.3 m above the feet and 0.6 m long, the ray ends 0.3 m below them, and still starts
// above the surface when the feet have sunk in a little.
constexpr float ground_ray_lift = 0.3f;
constexpr float ground_ray_length = 0.6f;
constexpr float wall_ray_height = 0.6f;
constexpr float min_wall_reach = 0.3f;
constexpr float ledge_overreach = 0.05f;
constexpr float ledge_min_distance = 0.01f;
constexpr float step_min_width = 0.2f;
constexpr float snap_distance = 0.25f;
constexpr glm::vec3 up{0.0f, 1.0f, 0.0f};

float body_height(const MovementTuning& t, bool crouched) {
    return crouched ? t.body.crouched_height : t.body.standing_height;
}

}  // namespace

Capsule body_capsule(const MovementTuning& tuning, float height) {
    // The second value is half the straight part between the round ends: height 1.8 and radius 0.3
    // give 0.6. The floor of 0.01 keeps it positive when the height is less than twice the radius.
    return Capsule{tuning.body.radius, std::max(height / 2.0f - tuning.body.radius, 0.01f)};
}

bool has_headroom(const CollisionWorld& world, float radius, glm::vec3 feet, float height) {
    // The test capsule is slimmer than the body, so a wall the body merely touches does not count
    // as a lack of room. With height 1.8 it spans from 0.04 to 1.8 m above the feet, which also
    // keeps it off the floor.
    const float r = 0.95f * radius;
    const float hh = height / 2.0f;
    const Capsule capsule{r, std::max(hh - r - probe_gap, 0.01f)};
    return !world.intersects_capsule(capsule, feet + glm::vec3(0.0f, hh + probe_gap, 0.0f));
}

ProbeResults probe_world(const CollisionWorld& world, const Character& body,
                         const MovementTuning& t) {
    ProbeResults probes;
    const float h = body_height(t, body.crouched);
    const float r = t.body.radius;
    const glm::vec3 feet = body.position;
    // Yaw 0 faces along -z, matching the camera's rotation.
    const glm::vec3 facing{-std::sin(body.yaw), 0.0f, -std::cos(body.yaw)};
    const float walkable = std::cos(glm::radians(t.body.max_walkable_slope_degrees));

    if (const auto ground =
            world.cast_capsule(body_capsule(t, h), feet + glm::vec3(0.0f, h / 2.0f, 0.0f), -up,
                               ground_probe_distance, {.stop_at_penetration = false})) {
        probes.ground_hit = true;
        // A body resting at its normal clearance, or closer, reads as a gap of 0.
        probes.ground_gap = std::max(ground->distance - probe_gap, 0.0f);
        const auto ray =
            world.cast_ray(feet + glm::vec3(0.0f, ground_ray_lift, 0.0f), -up, ground_ray_length);
        // The normal comes from a ray under the body's centre, because the capsule can touch an
        // edge with its rounded side and report a tilt the ground does not have. Where the centre
        // hangs over a drop and the ray misses, the ground counts as level.
        probes.ground_normal = ray ? ray->normal : up;
    }

    // The ray starts on the body's axis, so the radius is added to the reach here and taken off
    // the measured distance below.
    const auto wall = world.cast_ray(feet + glm::vec3(0.0f, wall_ray_height * h, 0.0f), facing,
                                     r + std::max(t.wall_climb.detect_distance, min_wall_reach));
    if (wall) {
        probes.wall_hit = true;
        probes.wall_normal = wall->normal;
        probes.wall_distance = wall->distance - r;
        const glm::vec2 horizontal{wall->normal.x, wall->normal.z};
        // A normal pointing straight up or down has no horizontal direction, and normalizing it
        // would divide by zero.
        if (glm::length(horizontal) > 0.0f) {
            const glm::vec2 m = glm::normalize(horizontal);
            // The normal points back at the body, so subtracting it moves the origin past the wall
            // face, far enough for the whole body to stand on top. The downward ray starts just
            // above the highest ledge allowed.
            const glm::vec3 origin{wall->point.x - m.x * (r + ledge_overreach),
                                   feet.y + t.mantle.max_ledge_height + ledge_overreach,
                                   wall->point.z - m.y * (r + ledge_overreach)};
            // With ledges allowed from 0.5 to 2.0 m, the ray starts 2.05 m above the feet and runs
            // 1.6 m, down to 0.45 m.
            const float reach =
                t.mantle.max_ledge_height - t.mantle.min_ledge_height + 2.0f * ledge_overreach;
            const auto top = world.cast_ray(origin, -up, reach);
            // A hit almost at the origin is taken as the wall continuing upward rather than as its
            // top, and a top too steep to walk on is no ledge.
            if (top && top->distance >= ledge_min_distance && top->normal.y >= walkable) {
                probes.ledge_point = {origin.x, top->point.y + probe_gap, origin.z};
                // The crouched height is tried first, since a place without room for it has none
                // for standing either. ledge_point is filled in even for NoLedge, so it has
                // meaning only together with ledge_fit.
                if (!has_headroom(world, r, probes.ledge_point, t.body.crouched_height)) {
                    probes.ledge_fit = LedgeFit::NoLedge;
                } else if (has_headroom(world, r, probes.ledge_point, t.body.standing_height)) {
                    probes.ledge_fit = LedgeFit::Standing;
                } else {
                    probes.ledge_fit = LedgeFit::CrouchOnly;
                }
            }
        }
    }

    probes.can_stand = !body.crouched || has_headroom(world, r, feet, t.body.standing_height);
    return probes;
}

bool advance_body(const CollisionWorld& world, Character& body, const MoveInput& input,
                  const MovementTuning& t, float dt) {
    // Copied before anything is changed, so that the rollback at the end restores the body whole.
    const Character before = body;
    body.previous_position = body.position;
    const ProbeResults probes = probe_world(world, body, t);
    const StepOutput out = movement_step(body, input, probes, t, dt);
    // Written only when there is a landing, so that several fixed steps in one frame do not erase
    // one the camera has yet to take.
    if (out.landing) {
        body.landing_impact = out.landing;
    }

    // Read after movement_step, so the move uses the height for the crouch state the step leaves,
    // not the one the probes were made with.
    const float h = body_height(t, body.crouched);
    engine::collision::MoveOptions options;
    options.offset = probe_gap;
    options.max_slope_climb_angle = glm::radians(t.body.max_walkable_slope_degrees);
    options.min_slope_slide_angle = options.max_slope_climb_angle;
    // Stepping up and snapping down are enabled only on request; with snapping always on, the
    // start of a jump would be pulled back to the ground.
    if (out.snap) {
        options.autostep = engine::collision::Autostep{t.body.step_height, step_min_width};
        options.snap_to_ground = snap_distance;
    }
    const auto moved = engine::collision::move_character(
        world, body_capsule(t, h), body.position + glm::vec3(0.0f, h / 2.0f, 0.0f), out.translation,
        options);
    body.position += moved.translation;

    // A mantle follows its own path, so touching the ledge on the way must not change the
    // velocity.
    if (!std::holds_alternative<Mantling>(body.state)) {
        const float walkable = std::cos(glm::radians(t.body.max_walkable_slope_degrees));
        for (const auto& contact : moved.contacts) {
            const glm::vec3 n = contact.normal;
            glm::vec3& v = body.velocity;
            // A ceiling stops the rise but leaves the horizontal speed alone.
            if (n.y < -0.3f) {
                v.y = std::min(v.y, 0.0f);
            } else if (n.y < walkable) {
                // Walls and steep slopes take away only the part of the velocity that runs into
                // them: (3, 0, -4) against normal (0, 0, 1) becomes (3, 0, 0). Walkable contacts
                // are passed over.
                const float into = glm::dot(v, n);
                if (into < 0.0f) {
                    v -= n * into;
                }
            }
        }
    }

    // A NaN would spread into every later step. Both positions are set to the last one, so the
    // interpolated view stands still, and the body falls again from rest.
    if (!finite(body.position) || !finite(body.velocity)) {
        const glm::vec3 safe = before.position;
        body = before;
        body.previous_position = safe;
        body.velocity = glm::vec3(0.0f);
        body.state = Airborne{};
        return false;
    }
    return true;
}

void CharacterController::operator()(engine::app::SystemContext& ctx) {
    // MovementPlugin does not bring the physics world: without it the body is left where it is
    // put, which is how the view is tested alone.
    const auto* physics = ctx.resource<engine::collision::Physics>();
    const auto& tuning = ctx.required_resource<MovementTuning>();
    const auto body_entity = ctx.world.single<Character>();
    if (physics == nullptr || !body_entity) {
        return;
    }
    auto& presses = ctx.required_resource_mut<PendingPresses>();
    const bool jump = presses.jump;
    // Cleared even while the cursor is free, so an old press cannot fire on recapture, and a press
    // reaches one step only when a frame runs several.
    presses.jump = false;

    Character& body = ctx.world.required_get<Character>(*body_entity);
    MoveInput input;
    input.yaw = body.yaw;
    const auto& keys = ctx.required_resource<engine::window::ButtonInput<engine::window::Key>>();
    if (cursor_captured(ctx.world)) {
        using engine::window::Key;
        // Opposite keys held together cancel to 0.
        auto axis = [&keys](Key plus, Key minus) {
            return (keys.pressed(plus) ? 1.0f : 0.0f) - (keys.pressed(minus) ? 1.0f : 0.0f);
        };
        input.strafe = axis(Key::KeyD, Key::KeyA);
        input.forward = axis(Key::KeyW, Key::KeyS);
        input.sprint = keys.pressed(Key::ShiftLeft);
        input.crouch = keys.pressed(Key::KeyC);
        input.jump = jump;
    }

    if (!advance_body(physics->world, body, input, tuning, ctx.time().delta_secs())) {
        // Reported once per controller, since a lasting cause would otherwise fill the log at the
        // step rate.
        if (!reported_bad_step) {
            reported_bad_step = true;
            engine::log::logger("harrowfen_client::movement")
                ->error(
                    "the body's step gave a non-finite position or velocity; it was put back where "
                    "it was");
        }
    }
}

}  // namespace harrowfen_client::movement
