// Every colour of the game: the world's, the menus', the heads-up display's, the bodies' and
// the maps'.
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

// Menu buttons by state; the pressed state wins over hovering.
inline engine::draw::Color button_normal() {
    return engine::draw::Color::srgb(0.24f, 0.27f, 0.27f);
}
inline engine::draw::Color button_hovered() {
    return engine::draw::Color::srgb(0.32f, 0.36f, 0.35f);
}
inline engine::draw::Color button_pressed() {
    return engine::draw::Color::srgb(0.18f, 0.20f, 0.20f);
}
inline engine::draw::Color notice_background() {
    return engine::draw::Color::srgb(0.0f, 0.0f, 0.0f, 0.7f);
}
inline engine::draw::Color input_caret() {
    return engine::draw::Color::srgb(0.490f, 0.827f, 0.988f);
}
inline engine::draw::Color input_selection() {
    return engine::draw::Color::srgb(0.220f, 0.741f, 0.973f);
}

// The first-person hands.
inline engine::draw::Color glove() {
    return engine::draw::Color::srgb(0.34f, 0.32f, 0.29f);
}
inline engine::draw::Color cuff() {
    return engine::draw::Color::srgb(0.12f, 0.12f, 0.11f);
}
inline engine::draw::Color sleeve() {
    return engine::draw::Color::srgb(0.40f, 0.45f, 0.31f);
}

// The bodies of the others in a raid.
inline engine::draw::Color zombie() {
    return engine::draw::Color::srgb(0.56f, 0.65f, 0.48f);
}
inline engine::draw::Color flagged_zombie() {
    return engine::draw::Color::srgb(0.75f, 0.55f, 0.40f);
}
inline engine::draw::Color teammate() {
    return engine::draw::Color::srgb(0.31f, 0.70f, 1.00f);
}
inline engine::draw::Color visor() {
    return engine::draw::Color::srgb(0.08f, 0.09f, 0.10f);
}

// The maps.
inline engine::draw::Color ground() {
    return engine::draw::Color::srgb(0.30f, 0.35f, 0.24f);
}
inline engine::draw::Color container() {
    return engine::draw::Color::srgb(0.85f, 0.51f, 0.17f);
}
// Drawn see-through and unlit, glowing with extraction_zone_glow.
inline engine::draw::Color extraction_zone() {
    return engine::draw::Color::srgb(0.49f, 1.00f, 0.61f, 0.35f);
}
inline engine::draw::Color extraction_zone_glow() {
    return engine::draw::Color::linear_rgb(0.2f, 0.8f, 0.3f);
}
inline engine::draw::Color warm_sunlight() {
    return engine::draw::Color::srgb(1.0f, 0.85f, 0.7f);
}
// The boxes of a map by MapBoxKind, in its order, in sRGB.
struct Srgb {
    float r, g, b;
};
inline constexpr Srgb map_box_kinds[18] = {
    {0.20f, 0.22f, 0.23f}, {0.72f, 0.65f, 0.54f}, {0.48f, 0.25f, 0.20f}, {0.42f, 0.38f, 0.34f},
    {0.37f, 0.50f, 0.55f}, {0.35f, 0.25f, 0.19f}, {0.25f, 0.42f, 0.23f}, {0.61f, 0.48f, 0.30f},
    {0.62f, 0.56f, 0.41f}, {0.55f, 0.58f, 0.56f}, {0.95f, 0.60f, 0.30f}, {0.45f, 0.60f, 0.85f},
    {0.55f, 0.80f, 0.45f}, {0.85f, 0.75f, 0.40f}, {0.80f, 0.45f, 0.75f}, {0.60f, 0.50f, 0.45f},
    {0.90f, 0.90f, 0.90f}, {0.40f, 0.75f, 0.75f},
};

}  // namespace harrowfen_client::palette
