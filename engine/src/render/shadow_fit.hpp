// Internal: where the one directional shadow map lies. It follows a camera: it covers every
// point that camera sees within a shadow distance, as a sphere whose size depends only on the
// distance and the camera's field of view, so turning the view never changes the map's scale.
// The map's grid is snapped to whole texels in the light's frame, so moving the camera does
// not make shadow edges crawl.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine::render {

struct ShadowSettings {
    std::uint32_t resolution = 2048;  // texels per side
    float distance = 45.0f;           // metres from the camera that receive shadows
    float fade = 0.15f;               // share of the distance over which shadows fade out
    float caster_reach = 100.0f;      // metres toward the light that may still cast shadows
};

struct ShadowFrustum {
    glm::mat4 view_projection{1.0f};  // world to the map's clip space
    glm::vec3 center{0.0f};           // of the covered sphere
    float radius = 0.0f;
    float texel_size = 0.0f;  // metres per texel
};

// The camera is given by its world transform (scale is ignored) and projection matrix; the
// light by the unit vector toward it. Nothing when any of them is not usable.
[[nodiscard]] std::optional<ShadowFrustum> fit_shadow_frustum(const glm::mat4& camera_world,
                                                              const glm::mat4& projection,
                                                              glm::vec3 toward_light,
                                                              const ShadowSettings& settings);

}  // namespace engine::render
