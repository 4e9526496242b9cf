// The movement step: ground, slide, air, wall-climb and mantle states of the first-person body.
#include "movement/step.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace harrowfen_client::movement {

namespace {

constexpr float landing_lockout = 0.1f;      // s after a jump in which ground is ignored
constexpr float min_forward = 0.3f;          // forward input needed to climb or mantle
constexpr float max_wall_normal_y = 0.3f;    // steeper-faced surfaces are not climbable walls
constexpr float climb_keep_slack = 20.0f;    // degrees beyond the start angle a climb survives
constexpr float climb_exit_share = 0.3f;     // of climb_speed, the most rise kept on leaving
constexpr float mantle_rise_margin = 0.15f;  // m: a rise this far past the ledge needs no mantle
constexpr float mantle_overshoot = 0.05f;    // m above the ledge point before moving across
constexpr float mantle_rise_share = 0.6f;    // of the mantle time spent rising
constexpr float overspeed_margin = 0.25f;    // m/s past the target speed before overspeed friction
constexpr float still_speed = 1e-4f;         // m/s below which ground and slide treat v as zero
constexpr float steer_min_speed = 1e-3f;     // m/s a slide needs before it can be steered
constexpr float min_accel_speed = 1.0f;      // m/s: floor of the wish speed scaling acceleration

glm::vec3 horizontal(glm::vec3 v) {
    return {v.x, 0, v.z};
}

// Zero when the length's reciprocal is not a finite positive number (zero, huge or NaN).
glm::vec3 normalise_or_zero(glm::vec3 v) {
    const float inverse = 1.0f / glm::length(v);
    if (!(std::isfinite(inverse) && inverse > 0)) {
        return {};
    }
    return v * inverse;
}

bool is_zero(glm::vec3 v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// The vertical speed that keeps a horizontal velocity on the ground plane of normal n.
float along_ground(glm::vec3 v, glm::vec3 n) {
    // Solves v · n = 0 for the vertical part. With n = (0.6, 0.8, 0) and v.x = 4 it gives -3,
    // downhill. n.y must not be zero; ground_contact lets through only normals within the walkable
    // slope.
    return -(n.x * v.x + n.z * v.z) / n.y;
}

// Crouching wins over sprinting, so a body with both flags set moves at crouch speed.
float target_speed(const Character& body, const Ground& ground) {
    if (body.crouched) {
        return ground.crouch_speed;
    }
    return body.sprinting ? ground.sprint_speed : ground.walk_speed;
}

// One call of movement_step: the step's inputs, the quantities formed at its start and the
// landing it reports.
class Step {
public:
    Step(Character& body, const MoveInput& input, const ProbeResults& probes,
         const MovementTuning& tuning, float dt)
        : body_(body), input_(input), probes_(probes), tuning_(tuning), dt_(dt) {}

    // The timers come first because every later branch reads the wish, facing and crouch edge they
    // form. A mantle takes the whole step; a climb does so only while it holds, and otherwise the
    // body goes through the ground test in this same step.
    StepOutput run() {
        advance_timers();
        if (std::holds_alternative<Mantling>(body_.state)) {
            return mantle();
        }
        if (std::holds_alternative<WallClimbing>(body_.state)) {
            if (auto ended = wall_climb()) {
                return *ended;
            }
        }
        ground_contact();
        return finish();
    }

private:
    void advance_timers() {
        // A press restarts the age at zero and the age then grows until jump_buffered() fails.
        // Whatever uses the press sets it to Character::never, so one press cannot jump twice.
        body_.jump_buffer_age = input_.jump ? 0.0f : body_.jump_buffer_age + dt_;
        body_.time_since_jump += dt_;
        body_.slide_boost_timer = std::max(body_.slide_boost_timer - dt_, 0.0f);
        // Must be read before crouch_held is overwritten on the next line, or a new press would
        // never be seen.
        fresh_crouch_ = input_.crouch && !body_.crouch_held;
        body_.crouch_held = input_.crouch;

        const float sin_yaw = std::sin(input_.yaw);
        const float cos_yaw = std::cos(input_.yaw);
        // Yaw 0 faces -z with +x to the right; a quarter turn of positive yaw faces -x.
        facing_ = {-sin_yaw, 0, -cos_yaw};
        const glm::vec3 right{cos_yaw, 0, -sin_yaw};
        const glm::vec3 raw = input_.strafe * right + input_.forward * facing_;
        wish_ = normalise_or_zero(raw);
        // Direction and strength are kept apart: forward and strafe both at 1 have length 1.41 and
        // count as 1, so diagonals are no faster, while a half push stays at 0.5.
        strength_ = std::min(glm::length(raw), 1.0f);
        sprint_wish_ = input_.sprint && input_.forward > 0;
        walkable_cos_ = std::cos(glm::radians(tuning_.body.max_walkable_slope_degrees));
    }

    bool jump_buffered() const { return body_.jump_buffer_age <= tuning_.jump.jump_buffer_time; }

    StepOutput mantle() {
        auto& mantling = std::get<Mantling>(body_.state);
        mantling.elapsed += dt_;
        // A duration of zero counts as finished, which avoids the division and completes the
        // mantle in one step.
        const float t =
            mantling.duration > 0 ? std::min(mantling.elapsed / mantling.duration, 1.0f) : 1.0f;
        const glm::vec3 start = mantling.start;
        const glm::vec3 target = mantling.target;
        const float top = target.y + mantle_overshoot;
        glm::vec3 point;
        // The rise is fast at first and eases out: at t = 0.3, left is 0.5 and the body has
        // covered 75% of the height. It stays above its start point until it is high enough to
        // cross.
        if (t < mantle_rise_share) {
            const float left = 1.0f - t / mantle_rise_share;
            point = {start.x, start.y + (top - start.y) * (1.0f - left * left), start.z};
        } else {
            // The crossing is linear at constant height: t = 0.8 gives u = 0.5, halfway over.
            const float u = (t - mantle_rise_share) / (1.0f - mantle_rise_share);
            point = {(1.0f - u) * start.x + u * target.x, top, (1.0f - u) * start.z + u * target.z};
        }
        if (t >= 1.0f) {
            // Velocity is zero during the mantle, so this is the speed the body walks off with. It
            // stays zero if the target lies straight above the start.
            body_.velocity =
                normalise_or_zero(horizontal(target - start)) * tuning_.mantle.exit_speed;
            // start_mantle crouched the body; it stays so on a ledge with room only for crouching.
            // This must precede the state change, which destroys the Mantling that `mantling`
            // refers to.
            body_.crouched = input_.crouch || mantling.end_crouched;
            body_.state = Grounded{};
        }
        // Measured from the actual position and not from the previous point of the path, so a move
        // that fell short is made up in the next step.
        return {.landing = std::nullopt, .translation = point - body_.position, .snap = false};
    }

    // Returns the output when the step ends on the wall; nothing when the body left the wall
    // and the step goes on with the ground contact test.
    std::optional<StepOutput> wall_climb() {
        auto& climbing = std::get<WallClimbing>(body_.state);
        climbing.elapsed += dt_;
        const WallClimb& climb = tuning_.wall_climb;
        glm::vec3& v = body_.velocity;

        // Tests the press of this very step, not the buffer, so a jump pressed shortly before the
        // climb does not kick the body off.
        if (input_.jump) {
            v = climbing.wall_normal * climb.kick_off_speed +
                glm::vec3(0, climb.kick_off_up_speed, 0);
            // Ends the lifetime of `climbing`, so the wall normal has to be used before this line.
            // The lines after it use up the press, start the landing lockout and rule out a late
            // jump in the air.
            body_.state = Airborne{};
            body_.jump_buffer_age = Character::never;
            body_.time_since_jump = 0;
            body_.can_jump = false;
            return StepOutput{.landing = std::nullopt, .translation = v * dt_, .snap = false};
        }
        if (input_.forward >= min_forward && probes_.ledge_fit != LedgeFit::NoLedge &&
            mantle_passes()) {
            start_mantle();
            return StepOutput{};
        }
        // The angle for keeping a climb is wider than the one for starting it, so a small turn of
        // the view does not drop the body: a start limit of 50 degrees holds up to 70.
        const float keep_cos =
            std::cos(glm::radians(climb.max_facing_angle_degrees + climb_keep_slack));
        if (probes_.wall_hit && input_.forward >= min_forward &&
            -glm::dot(facing_, probes_.wall_normal) >= keep_cos &&
            climbing.elapsed < climb.duration) {
            // The push into the wall goes into the translation only. Stored velocity stays purely
            // vertical, so the push neither builds up nor remains after the climb.
            v = {0, climb.climb_speed, 0};
            // Pressing into the wall at 1 m/s keeps the capsule in contact with it.
            return StepOutput{.landing = std::nullopt,
                              .translation = (v - climbing.wall_normal) * dt_,
                              .snap = false};
        }
        body_.state = Airborne{};
        // Only upward speed is limited: leaving at a climb speed of 4 m/s keeps 1.2 m/s, while a
        // downward speed passes unchanged.
        v = {0, std::min(v.y, climb_exit_share * climb.climb_speed), 0};
        return std::nullopt;
    }

    // A mantle is for ledges in range that the body's own rise would not clear anyway.
    bool mantle_passes() const {
        const Mantle& mantle = tuning_.mantle;
        const float height = probes_.ledge_point.y - body_.position.y;
        // Falling counts as no rise; squared below, a downward speed would otherwise look like an
        // upward one.
        const float rise_speed = std::max(body_.velocity.y, 0.0f);
        // v² / 2g is the height still to be gained. With gravity 20 and a rise of 6 m/s that is
        // 0.9 m: a ledge 0.8 m up is mantled (0.9 < 0.95), one 0.7 m up is not (0.9 >= 0.85).
        return mantle.min_ledge_height <= height && height <= mantle.max_ledge_height &&
               rise_speed * rise_speed / (2.0f * tuning_.air.gravity) < height + mantle_rise_margin;
    }

    void start_mantle() {
        const float height = probes_.ledge_point.y - body_.position.y;
        // Replaces whichever state was active, so a caller holding a reference into the old one
        // must not use it afterwards; wall_climb returns at once.
        body_.state = Mantling{
            .start = body_.position,
            .target = probes_.ledge_point,
            .elapsed = 0,
            .duration = tuning_.mantle.base_duration + height * tuning_.mantle.duration_per_metre,
            .end_crouched = probes_.ledge_fit == LedgeFit::CrouchOnly,
        };
        body_.crouched = true;
        body_.sprinting = false;
        body_.velocity = {};
    }

    void ground_contact() {
        const bool walkable = probes_.ground_hit && probes_.ground_normal.y >= walkable_cos_;
        // Right after a jump the ground just left can still be within the probe's reach; the
        // lockout keeps it from counting as contact.
        const bool contact = walkable && body_.time_since_jump >= landing_lockout;
        const bool airborne = std::holds_alternative<Airborne>(body_.state);

        // Walking off an edge also comes through here. can_jump stays set and air_time starts from
        // zero, which is what permits the late jump in air_update.
        if (!contact) {
            body_.state = Airborne{};
            air_update(true);
            return;
        }
        // A body still rising past walkable ground has not landed, so neither its jump nor its
        // climb is renewed.
        if (airborne && body_.velocity.y > 0) {
            air_update(true);
            return;
        }
        const bool sliding = std::holds_alternative<Sliding>(body_.state);
        float landing_speed = 0;
        if (airborne) {
            // Taken now because ground_move and jump both overwrite the vertical speed.
            landing_speed = std::max(-body_.velocity.y, 0.0f);
            landing_ = landing_speed;
            body_.state = Grounded{};
        }
        body_.air_time = 0;
        // Ground contact is the only thing that clears this, so the body gets one wall climb per
        // time in the air, even after a kick-off.
        body_.climbed_this_jump = false;
        body_.can_jump = true;
        // Comes before the slide and walk branches, so a buffered press jumps on the landing step
        // itself, before any ground friction. The landing is still reported.
        if (jump_buffered()) {
            jump();
            air_update(false);
        } else if (sliding) {
            slide_step(body_, input_.crouch, probes_.can_stand, probes_.ground_normal, wish_,
                       tuning_, dt_);
        } else {
            ground_move(airborne, landing_speed);
        }
    }

    void jump() {
        if (body_.crouched && probes_.can_stand) {
            body_.crouched = false;
        }
        // Set, not added, so a late jump made while already falling reaches the same height as one
        // from the ground. Horizontal speed is kept.
        body_.velocity.y = tuning_.jump.jump_speed;
        body_.state = Airborne{};
        body_.jump_buffer_age = Character::never;
        body_.time_since_jump = 0;
        body_.can_jump = false;
    }

    // `from_start` false skips the clock and the late jump, for a jump made in this same step.
    void air_update(bool from_start) {
        glm::vec3& v = body_.velocity;
        const Air& air = tuning_.air;
        if (from_start) {
            body_.air_time += dt_;
            // can_jump is true only if the body left the ground without jumping, so this cannot
            // become a double jump.
            if (body_.can_jump && jump_buffered() && body_.air_time <= tuning_.jump.coyote_time) {
                jump();
            }
        }
        if (input_.crouch) {
            body_.crouched = true;
        } else if (body_.crouched && probes_.can_stand) {
            body_.crouched = false;
        }
        // A sprint can carry on or end in the air but cannot begin there.
        body_.sprinting = body_.sprinting && sprint_wish_;
        const float speed = target_speed(body_, tuning_.ground);

        // Applied before finish() forms the translation, so the move already uses the reduced
        // speed.
        v.y -= air.gravity * dt_;

        if (!is_zero(wish_)) {
            // The cap limits only the speed along the wish, not the total. With a cap of 1, moving
            // at 0.4 that way gains at most 0.6, and at 3 gains nothing but is not slowed. Moving
            // at 5 against it brakes by at most 5, so braking stops at zero and does not reverse
            // the body.
            const float cap = air.air_speed_cap * strength_;
            const float along = glm::dot(wish_, horizontal(v));
            if (along < -cap) {
                v += wish_ * std::min(strength_ * air.air_brake_deceleration * dt_, -along);
            } else if (const float add = cap - along; add > 0) {
                v += wish_ * std::min(strength_ * speed * air.air_acceleration * dt_, add);
            }
        }

        // A mantle is preferred to a climb when both are possible.
        if (input_.forward >= min_forward) {
            if (probes_.ledge_fit != LedgeFit::NoLedge && mantle_passes()) {
                start_mantle();
            } else {
                try_climb_start();
            }
        }
    }

    void ground_move(bool landed, float landing_speed) {
        glm::vec3& v = body_.velocity;
        const Ground& ground = tuning_.ground;
        const Slide& slide = tuning_.slide;
        const glm::vec3 n = probes_.ground_normal;
        const float bonus =
            landed ? std::min(slide.fall_speed_transfer * landing_speed, slide.max_fall_bonus)
                   : 0.0f;
        const float speed = glm::length(horizontal(v));

        if (input_.crouch) {
            // On flat ground a slide needs enough speed and either a new crouch press or a
            // landing, so holding crouch while walking does not start one. The hill test below has
            // no such conditions.
            if (bonus + speed >= slide.min_start_speed && (fresh_crouch_ || landed)) {
                start_slide(speed, bonus);
                return;
            }
            if (n.y <= std::cos(glm::radians(slide.min_hill_degrees))) {
                start_slide(speed, bonus);
                return;
            }
            body_.crouched = true;
            body_.sprinting = false;
        } else {
            if (body_.crouched && probes_.can_stand) {
                body_.crouched = false;
            }
            // Evaluated after the attempt to stand, so a body held down by a low ceiling cannot
            // sprint.
            body_.sprinting = sprint_wish_ && !body_.crouched;
        }
        const float target = target_speed(body_, ground);

        const float rate = speed > target + overspeed_margin && !is_zero(wish_)
                               ? ground.overspeed_friction
                               : ground.friction;
        if (speed < still_speed) {
            v = {};
        } else {
            // Below stop_speed the loss is constant, so the body halts in finite time. With
            // friction 8, stop_speed 2 and dt 1/120, a speed of 1 drops by 0.133.
            const float slowed =
                std::max(speed - std::max(speed, ground.stop_speed) * rate * dt_, 0.0f);
            v = horizontal(v) * (slowed / speed);
        }

        const float wish_speed = strength_ * target;
        // Formed after friction and before acceleration: pushing sideways may turn the velocity,
        // but cannot lengthen it past this.
        const float cap = std::max(glm::length(v), wish_speed);
        if (!is_zero(wish_)) {
            if (const float add = wish_speed - glm::dot(wish_, v); add > 0) {
                v += wish_ *
                     std::min(std::max(wish_speed, min_accel_speed) * ground.acceleration * dt_,
                              add);
            }
        }
        if (const float length = glm::length(v); length > cap) {
            v *= cap / length;
        }
        // Set last, so the friction and caps above act on horizontal speed alone.
        v.y = along_ground(v, n);
    }

    void start_slide(float speed, float bonus) {
        const Slide& slide = tuning_.slide;
        body_.state = Sliding{};
        body_.crouched = true;
        body_.sprinting = false;
        float boosted = speed;
        if (body_.slide_boost_timer <= 0) {
            // The inner max keeps the ceiling from slowing a fast body. With boost 3 and ceiling
            // 9, a speed of 7 becomes 9 and a speed of 11 stays 11. The fall bonus is added on top
            // later.
            boosted = std::min(speed + slide.boost, std::max(slide.boost_max_speed, speed));
            body_.slide_boost_timer = slide.boost_cooldown;
        }
        glm::vec3 direction = normalise_or_zero(horizontal(body_.velocity));
        // A slide can begin with no horizontal speed, on a hill or after a straight drop; it then
        // goes where the body faces.
        if (is_zero(direction)) {
            direction = facing_;
        }
        const glm::vec3 slide_velocity = direction * (bonus + boosted);
        body_.velocity.x = slide_velocity.x;
        body_.velocity.z = slide_velocity.z;
        slide_step(body_, true, probes_.can_stand, probes_.ground_normal, wish_, tuning_, dt_);
    }

    void try_climb_start() {
        const WallClimb& climb = tuning_.wall_climb;
        const glm::vec3 n = probes_.wall_normal;
        if (probes_.wall_hit && std::fabs(n.y) < max_wall_normal_y &&
            -glm::dot(facing_, n) >= std::cos(glm::radians(climb.max_facing_angle_degrees)) &&
            !body_.climbed_this_jump && probes_.wall_distance <= climb.detect_distance &&
            body_.velocity.y >= -climb.max_fall_speed_to_start) {
            body_.sprinting = false;
            body_.climbed_this_jump = true;
            // The normal is flattened so that the push into the wall and the kick-off stay
            // horizontal. Velocity is left alone here; wall_climb sets it from the next step.
            body_.state =
                WallClimbing{.elapsed = 0, .wall_normal = normalise_or_zero(horizontal(n))};
        }
    }

    StepOutput finish() {
        glm::vec3& v = body_.velocity;
        const float limit = tuning_.air.max_horizontal_speed;
        if (const float speed = glm::length(horizontal(v)); speed > limit) {
            v.x *= limit / speed;
            v.z *= limit / speed;
        }
        StepOutput out{.landing = landing_, .translation = {}, .snap = false};
        // A climb or mantle begun in this step leaves the body in place; its own function moves it
        // from the next step on.
        if (std::holds_alternative<WallClimbing>(body_.state) ||
            std::holds_alternative<Mantling>(body_.state)) {
            return out;
        }
        out.translation = v * dt_;
        if (!std::holds_alternative<Airborne>(body_.state)) {
            // Closes the gap the probe measured, so the body stays on the ground over small drops.
            out.translation.y -= probes_.ground_gap;
            out.snap = true;
        }
        return out;
    }

    Character& body_;
    const MoveInput& input_;
    const ProbeResults& probes_;
    const MovementTuning& tuning_;
    float dt_;

    glm::vec3 facing_{};
    glm::vec3 wish_{};
    float strength_ = 0;
    bool sprint_wish_ = false;
    bool fresh_crouch_ = false;
    float walkable_cos_ = 0;
    // Filled only in a step where an airborne body touches down; otherwise it stays empty.
    std::optional<float> landing_;
};

}  // namespace

// The Step is discarded afterwards, so anything that must last between steps has to live in the
// Character.
StepOutput movement_step(Character& body, const MoveInput& input, const ProbeResults& probes,
                         const MovementTuning& tuning, float dt) {
    return Step(body, input, probes, tuning, dt).run();
}

void slide_step(Character& body, bool crouch, bool can_stand, glm::vec3 ground_normal,
                glm::vec3 wish, const MovementTuning& tuning, float dt) {
    const Slide& slide = tuning.slide;
    const glm::vec3 n = ground_normal;
    glm::vec3& v = body.velocity;
    // Releasing crouch ends the slide with its velocity intact, but only with room to stand; under
    // a low ceiling the slide goes on.
    if (!crouch && can_stand) {
        body.state = Grounded{};
        body.crouched = false;
        return;
    }

    const float speed = glm::length(horizontal(v));
    v = speed > still_speed
            ? horizontal(v) * (std::max(speed - slide.deceleration * dt, 0.0f) / speed)
            : horizontal(v);

    // The downhill part of gravity along the ground.
    v += dt * slide.slope_gravity_scale * n.y * tuning.air.gravity * glm::vec3(n.x, 0, n.z);

    if (const float length = glm::length(v); !is_zero(wish) && length >= steer_min_speed) {
        // The turn limit for one step: 90 degrees per second at 120 steps per second is 0.75
        // degrees. Steering changes direction, not speed.
        const float turn = glm::radians(slide.turn_rate_degrees_per_second * dt);
        // Rounding can put the dot of two unit vectors just past ±1; unclamped, the NaN angle
        // would turn a slide that already points where the player wants.
        const float angle = std::acos(std::clamp(glm::dot(v / length, wish), -1.0f, 1.0f));
        // Close enough to take the wished direction exactly; a full turn would overshoot and swing
        // back and forth.
        if (angle <= turn) {
            v = wish * length;
        } else {
            // Picks the shorter way round; a cross product of zero, as for an exactly opposite
            // wish, counts as positive.
            const float sense = v.z * wish.x - v.x * wish.z >= 0 ? 1.0f : -1.0f;  // (v × w).y
            const float c = std::cos(sense * turn);
            const float s = std::sin(sense * turn);
            v = {v.x * c + v.z * s, 0, -v.x * s + v.z * c};
        }
    }
    const float steered_speed = glm::length(horizontal(v));

    v.y = along_ground(v, n);

    // The hill test is the exact opposite of the one in ground_move, so a slow slide on a steep
    // slope does not end here only to restart in the next step. The body stays crouched.
    if (steered_speed < slide.end_speed && n.y > std::cos(glm::radians(slide.min_hill_degrees))) {
        body.state = Grounded{};
    }
}

}  // namespace harrowfen_client::movement
