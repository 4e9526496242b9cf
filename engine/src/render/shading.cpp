/*
 * Turns materials, lights, ambient light and fog into the numbers the scene shader reads. Each
 * input first has non-finite values replaced and is then clamped, and light strengths are
 * multiplied by the exposure last, so the shader needs no checks of its own for them.
 */
#include "shading.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/tonemap.hpp"
#include "engine/scene/finite.hpp"

namespace engine::render {

using scene::finite_or;

namespace {

// Light levels beyond this would overflow the half floats of the frame once exposed.
constexpr float max_light_value = 1.0e6f;

glm::vec3 light_color(glm::vec4 linear) {
    glm::vec3 c;
    for (int i = 0; i < 3; ++i) {
        // The replacement comes first because std::clamp lets NaN through; infinity thus becomes
        // 0, not the limit.
        c[i] = std::clamp(finite_or(linear[i], 0.0f), 0.0f, max_light_value);
    }
    return c;
}

float unit(float value, float fallback) {
    return std::clamp(finite_or(value, fallback), 0.0f, 1.0f);
}

}  // namespace

MaterialUniforms pack_material(const StandardMaterial& material) {
    const StandardMaterial defaults;
    MaterialUniforms out;
    out.base_color = glm::vec4(light_color(material.base_color.linear),
                               unit(material.base_color.linear.a, 1.0f));
    out.emissive = light_color(material.emissive.linear);
    // At roughness 0 the shader's a2 would be 0, and its highlight 0 / 0 where the normal meets
    // the half vector.
    out.perceptual_roughness = std::clamp(
        finite_or(material.perceptual_roughness, defaults.perceptual_roughness), 0.089f, 1.0f);
    out.metallic = unit(material.metallic, defaults.metallic);
    const float reflectance = unit(material.reflectance, defaults.reflectance);
    // The default-like reflectance 0.5 gives 0.16 * 0.25 = 0.04.
    out.reflectance_f0 = 0.16f * reflectance * reflectance;
    out.blended = material.alpha_mode == AlphaMode::Blend;
    out.unlit = material.unlit;
    return out;
}

std::optional<LightUniforms> pack_light(const DirectionalLight& light, const glm::mat4& world) {
    const glm::vec3 back = glm::vec3(world[2]);
    const float length = glm::length(back);
    // An axis scaled to zero has no direction, and dividing by its length would give NaN.
    if (!std::isfinite(length) || length < 1e-12f) {
        return std::nullopt;
    }
    const float lux = std::clamp(finite_or(light.illuminance, 0.0f), 0.0f, max_light_value);
    return LightUniforms{back / length, light_color(light.color.linear) * lux * exposure()};
}

glm::vec3 ambient_radiance(const AmbientLight& ambient) {
    const float brightness = std::clamp(finite_or(ambient.brightness, 0.0f), 0.0f, max_light_value);
    return light_color(ambient.color.linear) * brightness * exposure();
}

FogUniforms pack_fog(const DistanceFog& fog) {
    FogUniforms out;
    // The frame is tone mapped later, so the inverse curve here makes full fog show as the colour
    // that was set.
    out.color =
        glm::vec4(inverse_tone_map(light_color(fog.color.linear)), unit(fog.color.linear.a, 1.0f));
    // The falloff depends on the square of the density, so its sign does not matter.
    out.density = std::min(std::abs(finite_or(fog.falloff.density, 0.0f)), max_light_value);
    // An unusable alpha falls back to 0, which turns the glow off. The colour is premultiplied
    // because the shader adds scatter.rgb without reading its alpha.
    const float scatter_alpha = unit(fog.directional_light_color.linear.a, 0.0f);
    out.scatter =
        glm::vec4(light_color(fog.directional_light_color.linear) * scatter_alpha, scatter_alpha);
    out.scatter_exponent =
        std::clamp(finite_or(fog.directional_light_exponent, 8.0f), 0.0f, 1024.0f);
    return out;
}

}  // namespace engine::render
