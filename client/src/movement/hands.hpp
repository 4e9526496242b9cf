// First-person hands: two hands built from boxes, drawn by the overlay camera on its own layer
// and moved every frame by a procedural animation of the body's state, speed, the mouse and the
// landing dip. They have no effect on play.
#pragma once

#include <glm/vec2.hpp>

#include "engine/app/schedule.hpp"

namespace harrowfen_client::movement {

// The rig under the overlay camera: smoothed weights and phases of the animation.
struct HandsRig {
    glm::vec2 sway{0.0f};  // metres
    float walk_phase = 0;  // radians in [0, 2 pi)
    float climb_phase = 0;
    float speed_weight = 0;
    float sprint_weight = 0;
    float slide_weight = 0;
    float air_weight = 0;
    float climb_weight = 0;
    float mantle_weight = 0;
    float crouch_weight = 0;
};

struct Hand {
    float side = 1.0f;  // +1 right, -1 left
};

// Builds the rig under the overlay camera once a body exists, and removes it when none does.
void spawn_hands_rig(engine::app::SystemContext& ctx);

// Moves both hands for this frame.
void animate_hands(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client::movement
