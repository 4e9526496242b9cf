#include "movement/hands.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "cameras.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/scene/transform.hpp"
#include "engine/window/input.hpp"
#include "movement/camera.hpp"
#include "movement/character.hpp"
#include "movement/cursor.hpp"
#include "movement/tuning.hpp"
#include "palette.hpp"

namespace harrowfen_client::movement {

using namespace engine::draw;
using namespace engine::render;
using engine::scene::Transform;

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
constexpr glm::vec3 rest_offset{0.2f, -0.21f, -0.3f};  // x times the side
// Smoothing rates per second: the state weights, the climb and mantle weights (quicker, as
// those moves are short), and the mouse sway.
constexpr float weight_rate = 10.0f;
constexpr float reach_weight_rate = 18.0f;
constexpr float sway_rate = 12.0f;

// The pose of the hands, added to the rest pose in proportion to each state's weight. Offsets
// in metres (x to the hand's own side where multiplied by the side), angles in radians (yaw,
// pitch, roll, as view_rotation takes them).
constexpr float max_speed_weight = 1.3f;   // times walk speed: a run swings a little more
constexpr float min_climb_weight = 0.01f;  // below it the climb's reach stands still
// At rest, breathing, walking and sprinting.
constexpr float rest_yaw = 0.1f;                 // x the side
constexpr float rest_pitch = 0.1f;               // up
constexpr float rest_roll = 0.95f;               // x the side
constexpr float sway_yaw_per_metre = 2.0f;       // radians per metre of sideways mouse sway
constexpr float idle_phase_per_side = 0.5f;      // the two hands breathe out of step
constexpr float idle_rate = 1.7f;                // radians per second
constexpr float idle_bob = 0.004f;               // m up and down
constexpr float walk_side_share = 0.7f;          // of the walk bob, side to side
constexpr float walk_bobs_per_swing = 2.0f;      // up and down twice per swing of the arms
constexpr float sprint_out = 0.015f;             // m outward
constexpr float sprint_swing_in = 0.035f;        // m inward at the top of the forward swing
constexpr float sprint_pump_lift_share = 0.45f;  // of the pump, up and down with the swing
constexpr float sprint_drop = 0.04f;             // m down
constexpr float sprint_swing_yaw = 0.15f;        // x the side at the top of the forward swing
constexpr float sprint_swing_pitch = 0.5f;       // with the swing
constexpr float sprint_pitch = 0.15f;            // up
constexpr float sprint_roll = -0.95f;            // x the side
// Sliding: the right hand drops and goes back, the left reaches forward.
constexpr glm::vec3 slide_right_offset{0.08f, -0.12f, 0.06f};
constexpr float slide_right_roll = -0.6f;
constexpr glm::vec3 slide_left_offset{-0.04f, 0.03f, -0.12f};
constexpr float slide_left_pitch = 0.3f;
// In the air the hands lag behind the vertical speed, up to a limit.
constexpr float air_lag_per_speed = 0.012f;  // m per m/s, against the vertical speed
constexpr float max_air_lag = 0.08f;         // m
constexpr float air_out = 0.025f;            // m outward
constexpr float air_roll = -0.15f;           // x the side
// Climbing: the hands reach up in turn; `reach` goes from 0 to 1 and back.
constexpr float climb_in = 0.06f;             // m inward
constexpr float climb_lift = 0.12f;           // m up
constexpr float climb_reach_up = 0.2f;        // m further up at the top of a reach
constexpr float climb_forward = 0.12f;        // m forward
constexpr float climb_reach_forward = 0.05f;  // m further forward at the top of a reach
constexpr float climb_pitch = 1.1f;           // up
// Mantling: the hands start high and press down as the mantle goes on.
constexpr float mantle_in = 0.04f;       // m inward
constexpr float mantle_lift = 0.12f;     // m up at the start
constexpr float mantle_press = 0.3f;     // m down by the end, in proportion to the progress
constexpr float mantle_forward = 0.16f;  // m forward
constexpr float mantle_pitch = -0.5f;    // down
// Crouching, and leaning into a strafe.
constexpr float crouch_drop = 0.02f;             // m down
constexpr float strafe_roll_per_speed = 0.015f;  // per m/s sideways, against it

// What a box of the rig is part of, which gives its material.
enum class RigPiece { Glove, Cuff, Sleeve };
struct RigBox {
    glm::vec3 size;
    glm::vec3 translation;  // x of the thumb is multiplied by the side
    float pitch;            // rotation about +x, radians
    RigPiece piece;
    bool mirrored;
};
constexpr RigBox rig_boxes[5] = {
    {{0.042f, 0.092f, 0.095f}, {0.0f, 0.0f, -0.052f}, 0.0f, RigPiece::Glove, false},     // palm
    {{0.036f, 0.082f, 0.085f}, {0.0f, -0.01f, -0.135f}, -0.3f, RigPiece::Glove, false},  // fingers
    {{0.03f, 0.03f, 0.07f},
     {-0.02f, 0.046f, -0.07f},
     0.35f,
     RigPiece::Glove,
     true},  // thumb, inner side
    {{0.06f, 0.075f, 0.05f}, {0.0f, 0.0f, 0.015f}, 0.0f, RigPiece::Cuff, false},      // cuff
    {{0.085f, 0.09f, 0.4f}, {0.0f, -0.004f, 0.235f}, 0.0f, RigPiece::Sleeve, false},  // sleeve
};

}  // namespace

void spawn_hands_rig(engine::app::SystemContext& ctx) {
    engine::ecs::World& w = ctx.world;
    const auto overlay = w.single<cameras::ViewmodelCamera>();
    if (!overlay) {
        return;
    }
    if (w.count<Character>() == 0) {
        std::vector<engine::ecs::Entity> rigs;
        for (auto [e, rig] : w.view<HandsRig>()) {
            rigs.push_back(e);
        }
        for (auto e : rigs) {
            ctx.commands.entity(e).despawn();
        }
        return;
    }
    if (w.count<HandsRig>() > 0) {
        return;
    }
    auto& meshes = w.required_resource_mut<Assets<Mesh>>();
    auto& materials = w.required_resource_mut<Assets<StandardMaterial>>();
    // The rig's assets go with the rig.
    constexpr auto temporary = engine::draw::AssetLifetime::WhileReferenced;
    auto material = [&materials](Color color) {
        return materials.add(StandardMaterial{.base_color = color, .perceptual_roughness = 0.8f},
                             temporary);
    };
    const Handle<StandardMaterial> glove = material(palette::glove());
    const Handle<StandardMaterial> cuff = material(palette::cuff());
    const Handle<StandardMaterial> sleeve = material(palette::sleeve());

    auto rig = ctx.commands.spawn(HandsRig{}, Transform{});
    rig.set_parent(*overlay);
    for (float side : {1.0f, -1.0f}) {
        auto hand = rig.spawn_child(
            Hand{side}, Transform::from_translation(rest_offset * glm::vec3(side, 1, 1)));
        for (const RigBox& box : rig_boxes) {
            Transform t = Transform::from_translation(
                box.mirrored ? box.translation * glm::vec3(side, 1, 1) : box.translation);
            t.rotation = glm::angleAxis(box.pitch, glm::vec3(1, 0, 0));
            const Handle<StandardMaterial> m = box.piece == RigPiece::Glove  ? glove
                                               : box.piece == RigPiece::Cuff ? cuff
                                                                             : sleeve;
            hand.spawn_child(Mesh3d{meshes.add(Mesh::cuboid(box.size * 0.5f), temporary)},
                             MeshMaterial3d{m}, t, RenderLayers::layer(1));
        }
    }
}

void animate_hands(engine::app::SystemContext& ctx) {
    engine::ecs::World& w = ctx.world;
    const auto body_entity = w.single<Character>();
    const auto rig_entity = w.single<HandsRig>();
    const auto& t = ctx.required_resource<MovementTuning>();
    if (!body_entity || !rig_entity) {
        return;
    }
    const Character& body = w.required_get<Character>(*body_entity);
    HandsRig& rig = w.required_get<HandsRig>(*rig_entity);
    const float dt = ctx.time().delta_secs();
    const glm::vec3 v = body.velocity;
    const float h = std::sqrt(v.x * v.x + v.z * v.z);
    const bool grounded = std::holds_alternative<Grounded>(body.state);
    auto weigh = [dt](float& weight, bool on, float rate, float full = 1.0f) {
        weight = smooth_toward(weight, on ? full : 0.0f, rate, dt);
    };
    weigh(rig.speed_weight, grounded, weight_rate,
          std::min(h / t.ground.walk_speed, max_speed_weight));
    weigh(rig.sprint_weight, grounded && body.sprinting && h > t.ground.walk_speed, weight_rate);
    weigh(rig.slide_weight, std::holds_alternative<Sliding>(body.state), weight_rate);
    weigh(rig.air_weight, std::holds_alternative<Airborne>(body.state), weight_rate);
    weigh(rig.climb_weight, std::holds_alternative<WallClimbing>(body.state), reach_weight_rate);
    weigh(rig.mantle_weight, std::holds_alternative<Mantling>(body.state), reach_weight_rate);
    weigh(rig.crouch_weight, grounded && body.crouched, weight_rate);

    if (grounded) {
        rig.walk_phase =
            std::fmod(rig.walk_phase + h * dt * two_pi * t.hands.arm_swings_per_metre, two_pi);
    }
    if (rig.climb_weight > min_climb_weight) {
        rig.climb_phase =
            std::fmod(rig.climb_phase + dt * two_pi * t.hands.climb_reaches_per_second, two_pi);
    }

    glm::vec2 sway_target{0.0f};
    if (cursor_captured(w)) {
        const glm::vec2 motion = ctx.required_resource<engine::window::MouseMotion>().delta;
        // In double, so that a huge sensitivity times a wide motion is clamped instead of
        // overflowing to a NaN sway that would stick.
        glm::dvec2 target = glm::dvec2(-motion.x, motion.y) * double{t.hands.mouse_sway_per_pixel};
        const double length = glm::length(target);
        if (length > t.hands.max_mouse_sway) {
            target *= t.hands.max_mouse_sway / length;
        }
        sway_target = glm::vec2(target);
    }
    rig.sway = smooth_toward(rig.sway, sway_target, sway_rate, dt);

    const float seconds = static_cast<float>(ctx.time().elapsed_secs());
    const float mantle_progress = [&body] {
        if (const auto* m = std::get_if<Mantling>(&body.state)) {
            return mantle_press *
                   std::min(m->duration > 0.0f ? m->elapsed / m->duration : 1.0f, 1.0f);
        }
        return mantle_press;
    }();
    const float lag = std::clamp(-air_lag_per_speed * v.y, -max_air_lag, max_air_lag);
    const float lateral = v.x * std::cos(body.yaw) - v.z * std::sin(body.yaw);
    const float bob = t.hands.walk_bob_metres;
    const float pump = t.hands.sprint_pump_metres;

    for (auto [e, hand, transform] : w.view<Hand, Transform>()) {
        const float s = hand.side;
        const float idle = std::sin(idle_phase_per_side * s + idle_rate * seconds);
        const float swing =
            std::sin(rig.walk_phase + (s > 0.0f ? 0.0f : std::numbers::pi_v<float>));
        const float swing_up = std::max(swing, 0.0f);
        const float reach =
            0.5f * std::sin(rig.climb_phase + (s > 0.0f ? 0.0f : std::numbers::pi_v<float>)) + 0.5f;

        glm::vec3 p = rest_offset * glm::vec3(s, 1, 1);
        glm::vec3 angles{0.0f};  // yaw2, pitch2, roll2
        p += glm::vec3(rig.sway.x, rig.sway.y, 0.0f);
        angles.x += sway_yaw_per_metre * rig.sway.x;
        p.y += idle_bob * idle;
        p += rig.speed_weight * glm::vec3(walk_side_share * bob * std::sin(rig.walk_phase),
                                          bob * std::cos(walk_bobs_per_swing * rig.walk_phase), 0);
        p += rig.sprint_weight * glm::vec3(sprint_out * s - sprint_swing_in * s * swing_up,
                                           sprint_pump_lift_share * pump * swing - sprint_drop,
                                           -pump * swing);
        angles += rig.sprint_weight * glm::vec3(sprint_swing_yaw * s * swing_up,
                                                sprint_swing_pitch * swing + sprint_pitch,
                                                sprint_roll * s);
        if (s > 0.0f) {
            p += rig.slide_weight * slide_right_offset;
            angles.z += rig.slide_weight * slide_right_roll;
        } else {
            p += rig.slide_weight * slide_left_offset;
            angles.y += rig.slide_weight * slide_left_pitch;
        }
        p += rig.air_weight * glm::vec3(air_out * s, lag, 0.0f);
        angles.z += rig.air_weight * air_roll * s;
        p += rig.climb_weight * glm::vec3(-climb_in * s, climb_lift + climb_reach_up * reach,
                                          -climb_forward - climb_reach_forward * reach);
        angles.y += rig.climb_weight * climb_pitch;
        p += rig.mantle_weight *
             glm::vec3(-mantle_in * s, mantle_lift - mantle_progress, -mantle_forward);
        angles.y += rig.mantle_weight * mantle_pitch;
        p.y += rig.crouch_weight * -crouch_drop;
        p.y += -t.hands.landing_kick * body.landing_dip;
        angles.z += -strafe_roll_per_speed * lateral;

        transform.translation = p;
        transform.rotation = view_rotation(rest_yaw * s, rest_pitch, rest_roll * s) *
                             view_rotation(angles.x, angles.y, angles.z);
    }
}

}  // namespace harrowfen_client::movement
