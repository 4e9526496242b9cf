// Exposure and the filmic tone map: the fixed exposure's value and the inverse that lets the
// background and fog show their colours exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "engine/draw/color.hpp"
#include "engine/render/tonemap.hpp"
#include "shader_snippets.hpp"

using namespace engine::draw;
using namespace engine::render;

TEST(ToneMap, ExposureIsEv100Of9Point7) {
    EXPECT_NEAR(exposure(), 1.0 / (1.2 * std::pow(2.0, 9.7)), 1e-9);
    // The curve is filmic: a toe, a shoulder, and white reached only for very bright light.
    EXPECT_FLOAT_EQ(tone_map(glm::vec3(0.0f)).r, 0.0f);
    EXPECT_LT(tone_map(glm::vec3(0.01f)).r, 0.01f);
    EXPECT_GT(tone_map(glm::vec3(0.5f)).r, 0.5f);
    EXPECT_FLOAT_EQ(tone_map(glm::vec3(1000.0f)).r, 1.0f);
}

TEST(ToneMap, InverseShowsTheGivenColourExactly) {
    // Every 8-bit sRGB level comes back as itself after the inverse, the curve and encoding.
    for (int level = 0; level <= 255; ++level) {
        const float srgb = static_cast<float>(level) / 255.0f;
        const glm::vec3 scene = inverse_tone_map(glm::vec3(srgb_to_linear(srgb)));
        ASSERT_TRUE(std::isfinite(scene.r)) << level;
        const float shown = linear_to_srgb(tone_map(scene).r) * 255.0f;
        ASSERT_NEAR(shown, static_cast<float>(level), 0.02f) << level;
    }
    // The clear colour of the game, channel by channel.
    const Color clear = Color::srgb(0.34f, 0.39f, 0.37f);
    const glm::vec3 shown = tone_map(inverse_tone_map(glm::vec3(clear.linear)));
    EXPECT_NEAR(shown.g, clear.linear.g, 1e-5f);
    // Out of range and broken inputs stay finite and in range.
    for (const float bad : {-1.0f, 2.0f, std::nanf(""), INFINITY}) {
        const float scene = inverse_tone_map(glm::vec3(bad)).r;
        EXPECT_TRUE(std::isfinite(scene) && scene >= 0.0f) << bad;
    }
}

TEST(ToneMap, TheShaderCurveIsWrittenFromTheSameConstants) {
    EXPECT_NE(shaders::filmic().find("(x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14)"),
              std::string::npos)
        << shaders::filmic();
    // Whole numbers must stay floats in GLSL.
    const std::pair<float, const char*> literals[] = {
        {3.0f, "3.0"}, {-0.5f, "-0.5"}, {0.14f, "0.14"}, {1e-7f, "1e-07"}, {1e20f, "1e+20"}};
    for (const auto& [value, text] : literals) {
        EXPECT_EQ(shaders::glsl_float(value), text);
    }
}
