// Internal: what the scene shader receives, packed on plain data from the components and
// resources in the renderer's units. Values that are not finite or out of range are replaced
// here, so nothing a caller sets can put NaN or infinity into a frame.
//
// Units: a directional light's radiance is colour × illuminance (lux) × exposure; the ambient
// light's is colour × brightness × exposure, and it reaches a surface unshadowed from every
// direction (diffuse colour × ambient, plus the matching specular share). Emission and unlit
// colours are already exposed: an unlit white shows like a surface at scene value 1.
#pragma once

#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"

namespace engine::render {

struct MaterialUniforms {
    glm::vec4 base_color{1.0f};         // linear RGB >= 0, alpha in [0, 1]
    glm::vec3 emissive{0.0f};           // linear RGB >= 0
    float perceptual_roughness = 0.5f;  // [0.089, 1]: smoother turns highlights into aliasing
    float metallic = 0.0f;              // [0, 1]
    float reflectance_f0 = 0.04f;       // dielectric reflectance at normal incidence, 0.16 r²
    bool blended = false;
    bool unlit = false;
};
[[nodiscard]] MaterialUniforms pack_material(const StandardMaterial& material);

struct LightUniforms {
    glm::vec3 direction{0.0f, 1.0f, 0.0f};  // unit vector toward the light
    glm::vec3 radiance{0.0f};
};
// A directional light shines along the -Z axis of its world transform. Nothing when that axis
// or the light's values are not usable.
[[nodiscard]] std::optional<LightUniforms> pack_light(const DirectionalLight& light,
                                                      const glm::mat4& world);

[[nodiscard]] glm::vec3 ambient_radiance(const AmbientLight& ambient);

struct FogUniforms {
    glm::vec4 color{0.0f};    // exposed scene light (the inverse tone map of the fog colour), alpha
    float density = 0.0f;     // per metre, >= 0
    glm::vec4 scatter{0.0f};  // linear light colour of the glow toward lights, times its alpha
    float scatter_exponent = 8.0f;
};
[[nodiscard]] FogUniforms pack_fog(const DistanceFog& fog);

}  // namespace engine::render
