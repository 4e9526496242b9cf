// What the scene shader receives: materials, lights, ambient light and fog in the renderer's
// units, with unusable values replaced.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/tonemap.hpp"
#include "engine/scene/transform.hpp"
#include "shading.hpp"

using namespace engine::draw;
using namespace engine::render;
using engine::scene::Transform;

namespace {
// NaN fails every ordered comparison, so a clamp built from comparisons alone can let it through.
// That is why it gets its own cases beside values that are merely out of range.
const float not_a_number = std::numeric_limits<float>::quiet_NaN();
const float infinite = std::numeric_limits<float>::infinity();
}  // namespace

TEST(Shading, MaterialsPackWithTheirDefaultsAndRanges) {
    // One material and the three packed values expected from it. The name is streamed into each
    // failure, because EXPECT lets the loop go on to the next case.
    struct Case {
        const char* name;
        StandardMaterial material;
        float roughness;
        float metallic;
        float f0;
    };
    // The expected f0 values fit 0.16 times reflectance squared: 3.0 is limited to 1 and gives
    // 0.16, while 0.04 corresponds to 0.5. Zero roughness is raised to a floor of 0.089. NaN and
    // infinity fall back to the defaults, not to an end of the range.
    const Case cases[] = {
        {"defaults", {}, 0.5f, 0.0f, 0.04f},
        {"ground", {.perceptual_roughness = 1.0f}, 1.0f, 0.0f, 0.04f},
        {"mirror-smooth", {.perceptual_roughness = 0.0f}, 0.089f, 0.0f, 0.04f},
        {"out of range",
         {.perceptual_roughness = 7.0f, .metallic = -2.0f, .reflectance = 3.0f},
         1.0f,
         0.0f,
         0.16f},
        {"not numbers",
         {.perceptual_roughness = not_a_number, .metallic = not_a_number, .reflectance = infinite},
         0.5f,
         0.0f,
         0.04f},
    };
    for (const Case& c : cases) {
        const MaterialUniforms m = pack_material(c.material);
        EXPECT_FLOAT_EQ(m.perceptual_roughness, c.roughness) << c.name;
        EXPECT_FLOAT_EQ(m.metallic, c.metallic) << c.name;
        EXPECT_FLOAT_EQ(m.reflectance_f0, c.f0) << c.name;
    }

    const MaterialUniforms pad = pack_material({
        .base_color = Color::srgb(0.49f, 1.0f, 0.61f, 0.35f),
        .emissive = Color::linear_rgb(0.2f, 0.8f, 0.3f),
        .alpha_mode = AlphaMode::Blend,
        .unlit = true,
    });
    // Base colour is decoded from sRGB to linear, but alpha is coverage and passes through
    // undecoded.
    EXPECT_TRUE(pad.blended && pad.unlit);
    EXPECT_NEAR(pad.base_color.r, srgb_to_linear(0.49f), 1e-6f);
    EXPECT_FLOAT_EQ(pad.base_color.a, 0.35f);
    EXPECT_FLOAT_EQ(pad.emissive.g, 0.8f);

    const MaterialUniforms broken =
        pack_material({.base_color = Color::linear_rgb(not_a_number, -1.0f, infinite, not_a_number),
                       .emissive = Color::linear_rgb(infinite, 0.0f, 0.0f)});
    // Unusable colour channels become black, but an unusable alpha becomes 1, so the surface stays
    // opaque.
    EXPECT_EQ(broken.base_color, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(std::isfinite(broken.emissive.r));
}

TEST(Shading, LightsInLuxTimesExposure) {
    // The sun of the map: 9000 lux, placed high and turned toward the map's centre.
    const Transform sun =
        Transform::from_translation({120, 60, 110}).looking_at({90, 0, 90}, {0, 1, 0});
    const auto light = pack_light(DirectionalLight{.illuminance = 9000.0f}, sun.matrix());
    ASSERT_TRUE(light);
    EXPECT_NEAR(light->radiance.r, 9000.0f * exposure(), 1e-4f);
    // The line above follows any change of exposure(); this literal pins it: 9000 / (1.2 * 2^9.7)
    // is about 9.017.
    EXPECT_NEAR(light->radiance.r, 9.017f, 1e-3f);
    // Eye minus target: (120 - 90, 60 - 0, 110 - 90). The packed direction therefore points toward
    // the light, against the way the light looks.
    const glm::vec3 toward = glm::normalize(glm::vec3(30, 60, 20));
    EXPECT_NEAR(glm::distance(light->direction, toward), 0.0f, 1e-5f);
    // A scaled transform does not change the direction.
    glm::mat4 scaled = sun.matrix();
    // Column 2 is the local z axis. Used without normalising, it would end up 2 away from the unit
    // vector.
    scaled[2] *= 3.0f;
    EXPECT_NEAR(glm::distance(pack_light({}, scaled)->direction, toward), 0.0f, 1e-5f);

    // A matrix without a usable z axis gives no light at all, whereas bad illuminance below still
    // gives one, with zero radiance.
    EXPECT_FALSE(pack_light({}, glm::mat4(0.0f)));
    glm::mat4 broken = sun.matrix();
    broken[2].x = not_a_number;
    EXPECT_FALSE(pack_light({}, broken));
    EXPECT_EQ(pack_light({.illuminance = not_a_number}, sun.matrix())->radiance, glm::vec3(0.0f));
    EXPECT_EQ(pack_light({.illuminance = -5.0f}, sun.matrix())->radiance, glm::vec3(0.0f));
}

TEST(Shading, AmbientIsColourTimesBrightnessTimesExposure) {
    const Color color = Color::srgb(0.66f, 0.76f, 0.74f);
    const glm::vec3 ambient = ambient_radiance({color, 600.0f});
    EXPECT_NEAR(ambient.g, color.linear.g * 600.0f * exposure(), 1e-6f);
    // Green 0.76 decodes to about 0.538, and 0.538 * 600 / 998.1 is about 0.323.
    EXPECT_NEAR(ambient.g, 0.323f, 1e-3f);
    EXPECT_EQ(ambient_radiance({color, not_a_number}), glm::vec3(0.0f));
}

TEST(Shading, FogFadesIntoItsColourAsTheBackgroundShowsIt) {
    const Color color = Color::srgb(0.34f, 0.39f, 0.37f);
    const FogUniforms fog = pack_fog({.color = color, .falloff = {0.032f}});
    // The fog colour goes through the tone map later, so it is stored already inverted and comes
    // out as the colour asked for.
    const glm::vec3 expected = inverse_tone_map(glm::vec3(color.linear));
    EXPECT_NEAR(glm::distance(glm::vec3(fog.color), expected), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(fog.color.a, 1.0f);
    EXPECT_FLOAT_EQ(fog.density, 0.032f);
    // No glow toward lights unless its colour has alpha.
    EXPECT_EQ(fog.scatter, glm::vec4(0.0f));

    // A negative density counts by its magnitude, while NaN means no fog.
    EXPECT_FLOAT_EQ(pack_fog({.falloff = {-0.006f}}).density, 0.006f);
    EXPECT_FLOAT_EQ(pack_fog({.falloff = {not_a_number}}).density, 0.0f);
    const FogUniforms glow =
        pack_fog({.directional_light_color = Color::linear_rgb(1.0f, 0.5f, 0.0f, 0.5f),
                  .directional_light_exponent = infinite});
    // The glow colour is multiplied by its alpha, so green is 0.5 * 0.5 = 0.25, and alpha itself
    // is kept.
    EXPECT_EQ(glow.scatter, glm::vec4(0.5f, 0.25f, 0.0f, 0.5f));
    EXPECT_TRUE(std::isfinite(glow.scatter_exponent));
}
