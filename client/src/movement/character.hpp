// The first-person body: its component, its movement states and the input of one fixed step.
#pragma once

#include <limits>
#include <optional>
#include <variant>

#include <glm/vec3.hpp>

#include "movement/tuning.hpp"

namespace harrowfen_client::movement {

// Standing, walking, sprinting or crouch-walking on walkable ground.
struct Grounded {
    friend bool operator==(const Grounded&, const Grounded&) = default;
};

// Crouched slide on the ground.
struct Sliding {
    friend bool operator==(const Sliding&, const Sliding&) = default;
};

// Falling, jumping or rising.
struct Airborne {
    friend bool operator==(const Airborne&, const Airborne&) = default;
};

struct WallClimbing {
    float elapsed = 0;        // s since the climb began
    glm::vec3 wall_normal{};  // the climbed wall's normal, horizontal (y = 0) and of unit length
    friend bool operator==(const WallClimbing&, const WallClimbing&) = default;
};

// A scripted pull-up onto a ledge: straight up, then across.
struct Mantling {
    glm::vec3 start{};          // feet when the mantle began
    glm::vec3 target{};         // the ledge point, 0.02 m above the top surface
    float elapsed = 0;          // s
    float duration = 0;         // s
    bool end_crouched = false;  // the ledge has room only for the crouched body
    friend bool operator==(const Mantling&, const Mantling&) = default;
};

// The variant index is the state's number: Grounded 0 … Mantling 4.
using MovementState = std::variant<Grounded, Sliding, Airborne, WallClimbing, Mantling>;

// The one first-person body. Units: metres, m/s, seconds, radians (fov_degrees in degrees).
// Only the fixed step changes the simulated fields; yaw and pitch are written by mouse look and
// the view fields (eye_height … landing_dip_target) by the camera.
struct Character {
    static constexpr float never = std::numeric_limits<float>::infinity();

    // Downward speed of a landing made in a fixed step, waiting for the camera to take it.
    std::optional<float> landing_impact;
    glm::vec3 position{};  // feet: the bottom of the capsule
    glm::vec3 velocity{};
    float air_time = never;         // since last on walkable ground (coyote window)
    float jump_buffer_age = never;  // since the jump press; never once a jump used it
    float time_since_jump = never;  // since the last jump or kick-off
    float slide_boost_timer = 0;    // counts down; a slide starting at 0 gets the boost
    MovementState state = Airborne{};
    bool crouched = false;
    bool sprinting = false;
    bool climbed_this_jump = false;  // one wall climb per airborne phase
    bool can_jump = false;           // allows the late (coyote) jump
    bool crouch_held = false;        // crouch input of the previous step
    float yaw = 0;
    float pitch = 0;                // within -1.5 … 1.5
    glm::vec3 previous_position{};  // position before the last fixed step
    float eye_height = 0;
    float fov_degrees = 0;
    float roll = 0;
    float landing_dip = 0;
    float landing_dip_target = 0;

    // The body as it appears at a spawn point or after a reset: falling from rest, standing
    // eye height and the base field of view.
    static Character spawned(glm::vec3 position, float yaw, const MovementTuning& tuning) {
        Character body;
        body.position = position;
        body.previous_position = position;
        body.yaw = yaw;
        body.eye_height = tuning.body.standing_eye_height;
        body.fov_degrees = tuning.camera.base_fov_degrees;
        return body;
    }
};

// The held keys of one fixed step; all zero while the cursor is free, except yaw.
struct MoveInput {
    float strafe = 0;   // -1, 0 or +1: right minus left
    float forward = 0;  // -1, 0 or +1: forward minus back
    float yaw = 0;      // the body's yaw
    bool sprint = false;
    bool crouch = false;
    bool jump = false;  // a press that reached this very step
};

}  // namespace harrowfen_client::movement
