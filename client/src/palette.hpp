// The world's colours that several modules share.
#pragma once

#include "engine/render/color.hpp"

namespace harrowfen_client::palette {

// The window's background colour, which the fog also uses so the distance fades into it.
inline engine::render::Color background() {
    return engine::render::Color::srgb(0.34f, 0.39f, 0.37f);
}
inline engine::render::Color ambient() {
    return engine::render::Color::srgb(0.66f, 0.76f, 0.74f);
}
inline constexpr float ambient_brightness = 600.0f;

}  // namespace harrowfen_client::palette
