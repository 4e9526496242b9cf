// The two cameras every screen is seen through, the world's fog and the overlay light.
#pragma once

#include "engine/app/schedule.hpp"

namespace harrowfen_client::cameras {

// On the one world camera (order 0, fogged, layer 0).
struct MainCamera {};
// On the one overlay camera (order 1, a child of the world camera, layer 1 only).
struct ViewmodelCamera {};

inline constexpr float main_fov_radians = 1.3089969f;       // 75 degrees
inline constexpr float viewmodel_fov_radians = 1.1868238f;  // 68 degrees
// The world fog from start-up on, and again on raid maps and after the offline playground.
inline constexpr float start_fog_density = 0.032f;

// Start-up system: the world camera with its fog, then the overlay camera and the overlay
// light as its children.
void spawn_cameras(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client::cameras
