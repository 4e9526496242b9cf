/*
 * Converts between sRGB encoding and the linear light that Color stores, leaving alpha unchanged
 * both ways.
 */
#include "engine/draw/color.hpp"

#include <cmath>

namespace engine::draw {

float srgb_to_linear(float c) {
    // Near black the curve is a straight line: 0.04045 / 12.92 is about 0.0031308, the threshold
    // of the inverse.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

Color Color::srgb(float r, float g, float b, float a) {
    return Color{{srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b), a}};
}

glm::vec4 Color::to_srgb() const {
    return {linear_to_srgb(linear.r), linear_to_srgb(linear.g), linear_to_srgb(linear.b), linear.a};
}

}  // namespace engine::draw
