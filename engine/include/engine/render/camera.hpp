// Cameras, projections, render layers, lights and fog: the components the renderer reads.
#pragma once

#include <cstdint>
#include <variant>

#include "engine/render/color.hpp"

namespace engine::render {

enum class ClearMode {
    Background,  // clear to the ClearColor resource
    None,        // draw over what earlier cameras left
};

// Cameras are drawn in ascending order into the same frame; each clears its own depth.
struct Camera {
    int order = 0;
    ClearMode clear = ClearMode::Background;
    bool active = true;
};

struct PerspectiveProjection {
    float fov_y = 0.785398f;  // radians
    float near = 0.1f;
    float far = 1000.0f;
};
struct OrthographicProjection {
    float height = 2.0f;
    float near = -1000.0f;
    float far = 1000.0f;
};
using Projection = std::variant<PerspectiveProjection, OrthographicProjection>;

// Which layers an entity is on, or which layers a camera draws and a light lights. Entities
// without the component are on layer 0 only.
struct RenderLayers {
    std::uint32_t mask = 1;
    static constexpr RenderLayers layer(int n) { return RenderLayers{1u << n}; }
    [[nodiscard]] bool intersects(RenderLayers other) const { return (mask & other.mask) != 0; }
};

// Resources.
struct ClearColor {
    Color color = Color::srgb(0.17f, 0.17f, 0.17f);
};
// Ambient light: colour times brightness (in the renderer's brightness unit; 600 is a dim
// overcast fill at the fixed exposure).
struct AmbientLight {
    Color color = Color::white();
    float brightness = 80.0f;
};

struct DirectionalLight {
    Color color = Color::white();
    float illuminance = 10000.0f;  // lux
    bool shadows = false;
    float shadow_depth_bias = 0.02f;
    float shadow_normal_bias = 1.8f;
};

// Fog on a camera; the only falloff the game uses is squared-exponential.
struct FogExponentialSquared {
    float density = 0.0f;
};
struct DistanceFog {
    Color color = Color::white();
    Color directional_light_color = Color::transparent();
    float directional_light_exponent = 8.0f;
    FogExponentialSquared falloff;
};

}  // namespace engine::render
