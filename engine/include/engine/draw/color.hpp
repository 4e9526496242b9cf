// Colours: given in sRGB like the game's palette, held in linear light for shading.
#pragma once

#include <glm/vec4.hpp>

namespace engine::draw {

struct Color {
    // Linear RGB and alpha.
    glm::vec4 linear{1.0f, 1.0f, 1.0f, 1.0f};

    static Color srgb(float r, float g, float b, float a = 1.0f);
    static Color linear_rgb(float r, float g, float b, float a = 1.0f) {
        return Color{{r, g, b, a}};
    }
    static Color white() { return Color{}; }
    static Color black() { return Color{{0.0f, 0.0f, 0.0f, 1.0f}}; }
    static Color transparent() { return Color{{0.0f, 0.0f, 0.0f, 0.0f}}; }

    // sRGB components and alpha, for tests and for writing images.
    [[nodiscard]] glm::vec4 to_srgb() const;
    friend bool operator==(const Color&, const Color&) = default;
};

float srgb_to_linear(float c);
float linear_to_srgb(float c);

}  // namespace engine::draw
