// Kinematic character move: collide and slide an upright capsule through a CollisionWorld,
// with step-up, slope limits, snap to ground and depenetration.
#pragma once

#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/collision/collision_world.hpp"

namespace engine::collision {

// Obstacles up to `max_height` are walked onto without jumping, provided their top reaches at
// least `min_width` beyond the face that blocked the body and is walkable.
struct Autostep {
    float max_height = 0.4f;  // metres
    float min_width = 0.2f;   // metres
};

struct MoveOptions {
    // Direction of "up" for slopes, steps and snapping; the capsule itself is always upright.
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    // Gap kept between the capsule and every obstacle, metres. Casts stop where the gap is
    // reached, so the body never rests on or scrapes along a surface.
    float offset = 0.02f;
    // Slide along obstacles instead of stopping at the first one.
    bool slide = true;
    // Walk onto low obstacles; none disables stepping.
    std::optional<Autostep> autostep{};
    // Surfaces whose normal is within this angle of `up` (radians) are walkable ground: moving
    // into them keeps the horizontal motion and rises or sinks with the surface. Steeper ones
    // block horizontal motion like walls. Values are taken within [0, 89.4°].
    float max_slope_climb_angle = 0.785398f;
    // Surfaces steeper than this (radians) turn downward motion into sliding down along them;
    // on the others downward motion simply stops.
    float min_slope_slide_angle = 0.785398f;
    // After the move, bring the body down onto walkable ground at most this far below it
    // (metres); none disables snapping.
    std::optional<float> snap_to_ground{};
    // After each contact the remaining motion is turned away from the surface by this fraction
    // of its length, so that rounding cannot make the body catch on a surface it slides along.
    float normal_nudge_factor = 1e-4f;
};

struct MoveContact {
    ColliderId collider;
    glm::vec3 point{0.0f};   // point of the obstacle touched
    glm::vec3 normal{0.0f};  // unit normal pointing from the obstacle toward the body
};

struct MoveResult {
    glm::vec3 translation{0.0f};  // what the body actually moved; add it to the position
    std::vector<MoveContact> contacts;
};

// Moves the capsule whose centre is at `position` by at most `desired`, in this order:
//  1. Depenetration: a capsule that starts inside boxes is pushed out along the shortest way
//     until it keeps the offset gap; each push is reported as a contact.
//  2. Collide and slide: the capsule travels until it comes within the offset of an obstacle,
//     then the rest of the motion is clipped against the surfaces met (walkable ground is
//     followed, walls and too-steep slopes are slid along horizontally, downward motion slides
//     down slopes steeper than `min_slope_slide_angle`), at most five times.
//  3. Step up, when enabled and the horizontal motion was blocked by something that is not
//     walkable: the same motion is tried again lifted by up to `max_height` and set down
//     afterwards. It is kept when it gets further and the obstacle's top is walkable, lower
//     than the lift and at least `min_width` wide; the risers and edges climbed are then not
//     reported as contacts, so a staircase does not stop the body.
//  4. Snap, when enabled and no step was taken: the body moves down by up to `snap_to_ground`,
//     sliding as in 2 (so it rolls off a stair nosing onto the tread below), and keeps that
//     only if it ends on walkable ground.
// The contacts are those of the path taken, in order. Apart from depenetration, stepping and
// snapping, the body never travels further than asked: clipping never lengthens the motion
// (beyond the nudge), except that on walkable ground the horizontal motion is kept and the
// body rises or sinks with the surface. Deterministic: the same world and inputs give the same
// result. Non-finite inputs, a zero `up` or an invalid capsule give a zero translation and no
// contacts.
[[nodiscard]] MoveResult move_character(const CollisionWorld& world, const Capsule& capsule,
                                        glm::vec3 position, glm::vec3 desired,
                                        const MoveOptions& options);

}  // namespace engine::collision
