// Cameras, projections, render layers, lights and fog: the components the renderer reads.
//
// Light units: a directional light's illuminance is in lux and the ambient light's brightness
// in the same scale (candela per square metre); both are multiplied by the fixed exposure of
// tonemap.hpp (about 1/1000) before shading, so a 9000 lux sun, a 5000 lux overlay light and
// an ambient brightness of 600 all come out as sensible intensities.
#pragma once

#include <cstdint>
#include <variant>

#include "engine/draw/color.hpp"

namespace engine::render {

enum class ClearMode {
    Background,  // clear to the ClearColor resource
    None,        // draw over what earlier cameras left
};

// Cameras are drawn in ascending order (ties in spawn order) into the same frame; each clears
// its own depth, so a later camera draws over an earlier one's image. A camera draws the
// entities that share a render layer with it. One whose transform is not finite, is singular
// or lies beyond 10,000 km from the origin draws nothing.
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

// Which layers an entity is on, or which layers a camera draws and a light lights (bit n is
// layer n, 32 layers). Entities, cameras and lights without the component are on layer 0 only.
struct RenderLayers {
    std::uint32_t mask = 1;
    static constexpr RenderLayers layer(int n) { return RenderLayers{1u << n}; }
    [[nodiscard]] bool intersects(RenderLayers other) const { return (mask & other.mask) != 0; }
};

// Resources.
// The background of cameras that clear: the picture shows exactly this colour there.
struct ClearColor {
    draw::Color color = draw::Color::srgb(0.17f, 0.17f, 0.17f);
};
// Ambient light: light of colour × brightness × exposure arriving from every direction,
// unshadowed, on every layer. A lit surface gains its diffuse colour times that (plus the
// matching specular share); brightness 600 is a soft overcast fill at the fixed exposure.
struct AmbientLight {
    draw::Color color = draw::Color::white();
    float brightness = 80.0f;
};

// A light from infinitely far away, shining along the -Z axis of its transform, onto the
// entities that share a render layer with it. At most four are used in a frame. The first
// light with `shadows` gets the one shadow map: it follows the first camera (in drawing
// order) that sees the light's layers and covers what that camera sees within 45 m, fading
// out toward that distance; opaque meshes on the light's layers cast into it.
struct DirectionalLight {
    draw::Color color = draw::Color::white();
    float illuminance = 10000.0f;  // lux
    bool shadows = false;
    // Metres the shadow lookup moves toward the light, against surfaces shadowing themselves.
    float shadow_depth_bias = 0.02f;
    // Shadow-map texels the lookup moves along the surface normal, for the same reason on
    // surfaces turned away from the light.
    float shadow_normal_bias = 1.8f;
};

// Fog on a camera; the only falloff the game uses is squared-exponential. A surface at
// distance d keeps exp(-(density · d)²) of its colour and takes the rest from the fog colour
// (times its alpha). The fog colour is matched to the picture like the clear colour, so with
// the two equal, far geometry fades exactly into the background. Read every frame: the
// density may change at any time. Cameras without the component are not fogged.
struct FogExponentialSquared {
    float density = 0.0f;  // per metre
};
struct DistanceFog {
    draw::Color color = draw::Color::white();
    // A glow added to the fog colour when looking toward a directional light: this colour
    // (times its alpha) times the light, times cos(angle to the light)^exponent.
    draw::Color directional_light_color = draw::Color::transparent();
    float directional_light_exponent = 8.0f;
    FogExponentialSquared falloff;
};

}  // namespace engine::render
