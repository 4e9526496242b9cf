// Mouse look and the camera that follows the body: the view turns with the mouse every frame,
// and the camera sits between the last two fixed-step positions with smoothed eye height,
// field of view, roll and landing dip.
#pragma once

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/app/schedule.hpp"

namespace harrowfen_client::movement {

inline constexpr float pitch_limit = 1.5f;  // radians, about 85.9 degrees

// Exponential smoothing toward a target at `rate` per second over dt seconds, independent of
// the frame rate; for a number or a vector.
template <class T>
T smooth_toward(T x, T target, float rate, float dt) {
    return x + (1.0f - std::exp(-rate * dt)) * (target - x);
}

// The rotation of a camera-attached object: yaw about the vertical axis, then pitch about its
// own horizontal axis, then roll about its own viewing axis (radians).
glm::quat view_rotation(float yaw, float pitch, float roll);

// Turns the body by the frame's mouse motion and latches a fresh Space press for the next fixed
// step; nothing while the cursor is free or without exactly one body.
void mouse_look(engine::app::SystemContext& ctx);

// Places the body's displayed transform and the main camera; nothing without exactly one body
// and one main camera.
void camera_follow(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client::movement
