// Internal: where the one directional shadow map lies. It follows a camera: it covers every
// point that camera sees within a shadow distance, as a sphere whose size depends only on the
// distance and the camera's field of view, so turning the view never changes the map's scale.
// The map's grid is snapped to whole texels in the light's frame, so moving the camera does
// not make shadow edges crawl.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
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

// Where in the map the camera's receivers can look: the convex outline, in the map's clip
// space, of what the camera sees out to the shadow distance, each edge moved out by `margin`
// (clip units). A point (x, y) lies inside when a x + b y + c >= 0 for every edge (a, b, c),
// with (a, b) of unit length. No receiver that shadows still reach reads a texel outside it,
// so casters need not be drawn there. Nothing when the outline is degenerate.
struct ShadowOutline {
    static constexpr std::size_t max_edges = 8;
    std::array<glm::vec3, max_edges> edges{};
    std::size_t count = 0;
    [[nodiscard]] bool contains(glm::vec2 point) const;
    // Whether any point of the rectangle [lo, hi] may lie inside.
    [[nodiscard]] bool touches(glm::vec2 lo, glm::vec2 hi) const;
};
[[nodiscard]] std::optional<ShadowOutline> shadow_outline(const glm::mat4& camera_world,
                                                          const glm::mat4& projection,
                                                          const glm::mat4& map_view_projection,
                                                          float distance, float margin);

}  // namespace engine::render
