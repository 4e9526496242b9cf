// Internal: what the SDL window and the headless one both put into the app.
#pragma once

#include <string>

#include <glm/vec2.hpp>

#include "engine/app/app.hpp"

namespace engine::window::detail {

// The input resources and their First-stage system, the in-memory clipboard and the primary
// window entity.
void insert_window_state(app::App& app, const std::string& title, glm::vec2 logical_size);

}  // namespace engine::window::detail
