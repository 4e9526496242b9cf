// Capturing and freeing the mouse cursor. The cursor counts as captured whenever the window's
// grab mode is anything but none; mouse look, the jump latch and the fixed-step input all use
// that one test.
#pragma once

#include "engine/app/schedule.hpp"

namespace harrowfen_client::movement {

// True when the primary window's cursor is captured; false without exactly one primary window.
bool cursor_captured(const engine::ecs::World& world);

// Grab mode locked, cursor hidden.
void grab_cursor(engine::app::SystemContext& ctx);
// Grab mode none, cursor visible.
void release_cursor(engine::app::SystemContext& ctx);
// Escape frees the cursor (always written); otherwise a left click captures a free one.
void toggle_cursor_grab(engine::app::SystemContext& ctx);

}  // namespace harrowfen_client::movement
