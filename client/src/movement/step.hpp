// The movement step: one fixed step of the body's state machine, pure over its arguments.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "movement/character.hpp"
#include "movement/tuning.hpp"

namespace harrowfen_client::movement {

enum class LedgeFit : std::uint8_t {
    CrouchOnly = 0,  // only the crouched body fits on the ledge
    Standing = 1,    // the standing body fits
    NoLedge = 2,     // no usable ledge, or not even the crouched body fits
};

// What the world looked like around the body just before the step.
struct ProbeResults {
    bool ground_hit = false;           // the capsule cast found ground within 0.14 m below
    glm::vec3 ground_normal{0, 1, 0};  // unit; meaningful with ground_hit
    float ground_gap = 0;              // m the capsule could still drop, never below 0
    bool wall_hit = false;             // the facing ray at 0.6 of the body height hit
    glm::vec3 wall_normal{};           // meaningful with wall_hit
    float wall_distance = 0;           // m from the capsule surface; meaningful with wall_hit
    glm::vec3 ledge_point{};           // standable point 0.02 m above the ledge top
    LedgeFit ledge_fit = LedgeFit::NoLedge;
    bool can_stand = true;  // not crouched, or a standing body would fit here
};

struct StepOutput {
    std::optional<float> landing;  // m/s downward at touchdown, only in the step that landed
    glm::vec3 translation{};       // m to ask of the capsule move
    bool snap = false;             // ends Grounded or Sliding: the move may step up and snap down
};

// Advances the body by dt seconds (1/120 in the game). Changes every field of `body` except
// landing_impact, yaw, pitch, previous_position and the view fields. Never fails; expects a
// tuning that passed check_tuning (a walkable limit below 90 degrees keeps ground normals'
// y positive, which the ground-following divisions rely on).
StepOutput movement_step(Character& body, const MoveInput& input, const ProbeResults& probes,
                         const MovementTuning& tuning, float dt);

// The Sliding update: friction of the slide, slope pull, steering toward `wish` (unit or zero)
// and the end of the slide; or, with crouch released and room to stand, back to Grounded.
void slide_step(Character& body, bool crouch, bool can_stand, glm::vec3 ground_normal,
                glm::vec3 wish, const MovementTuning& tuning, float dt);

}  // namespace harrowfen_client::movement
