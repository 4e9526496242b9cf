// The game's colours: the world's, shared by several modules, and the menu screens'.
#pragma once

#include "engine/draw/color.hpp"

namespace harrowfen_client::palette {

// The window's background colour, which the fog also uses so the distance fades into it.
inline engine::draw::Color background() {
    return engine::draw::Color::srgb(0.34f, 0.39f, 0.37f);
}
inline engine::draw::Color ambient() {
    return engine::draw::Color::srgb(0.66f, 0.76f, 0.74f);
}
inline constexpr float ambient_brightness = 600.0f;

// The menu screens.
inline engine::draw::Color screen_background() {
    return engine::draw::Color::srgb(0.09f, 0.10f, 0.10f);
}
inline engine::draw::Color title() {
    return engine::draw::Color::srgb(0.85f, 0.50f, 0.17f);
}
inline engine::draw::Color secondary() {
    return engine::draw::Color::srgb(0.60f, 0.64f, 0.60f);
}
inline engine::draw::Color primary_text() {
    return engine::draw::Color::srgb(0.88f, 0.90f, 0.86f);
}
inline engine::draw::Color success() {
    return engine::draw::Color::srgb(0.50f, 0.84f, 0.50f);
}
inline engine::draw::Color input_background() {
    return engine::draw::Color::srgb(0.05f, 0.06f, 0.06f);
}
inline engine::draw::Color card_background() {
    return engine::draw::Color::srgb(0.14f, 0.16f, 0.16f);
}

}  // namespace harrowfen_client::palette
