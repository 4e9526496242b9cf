// The fixed step of the first-person body: input, probes of the world around it, the movement
// step, the capsule move and the velocity clipping against what it touched.
#pragma once

#include <glm/vec3.hpp>

#include "engine/app/schedule.hpp"
#include "engine/collision/collision_world.hpp"
#include "movement/character.hpp"
#include "movement/step.hpp"
#include "movement/tuning.hpp"

namespace harrowfen_client::movement {

// True when a slightly thinner capsule of `height` standing at `feet` overlaps nothing; it
// reaches from feet + 0.04 to feet + height, so the floor and walls that only touch the body's
// side do not count.
bool has_headroom(const engine::collision::CollisionWorld& world, float radius, glm::vec3 feet,
                  float height);

// The body's capsule for a height (crouched or standing) and its centre above the feet.
engine::collision::Capsule body_capsule(const MovementTuning& tuning, float height);

// The ground, wall, ledge and standing-room probes of one step.
ProbeResults probe_world(const engine::collision::CollisionWorld& world, const Character& body,
                         const MovementTuning& tuning);

// One whole fixed step of the body with the given input: probes, movement_step, the move and
// the clipping. A step that would leave the body with a non-finite position or velocity puts it
// back where it was, at rest and airborne, and returns false.
bool advance_body(const engine::collision::CollisionWorld& world, Character& body,
                  const MoveInput& input, const MovementTuning& tuning, float dt);

// Carries a jump press from the per-frame update into the next fixed step, which takes it.
struct PendingPresses {
    bool jump = false;
};

// Fixed-step system: builds the input from the keys (nothing while the cursor is free), takes the
// latched jump press and advances the single Character. Without the physics world it does
// nothing at all, and the press stays latched. A step put back for a non-finite result is
// logged the first time only, once per registration.
struct CharacterController {
    void operator()(engine::app::SystemContext& ctx);

    bool reported_bad_step = false;
};

}  // namespace harrowfen_client::movement
