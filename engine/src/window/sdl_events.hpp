// Internal: SDL events become the engine's input events.
#pragma once

#include <SDL.h>

#include "engine/window/input.hpp"

namespace engine::window::detail {

// Appends what `e` means for the input (nothing for events the engine does not use), with the
// modifiers the key event carries. Returns true when the event asks to close the window whose
// SDL id is `window_id`, or the whole program.
bool push_sdl_event(const SDL_Event& e, Uint32 window_id, InputEvents& events);

}  // namespace engine::window::detail
