// The physically based material: metallic/roughness with reflectance, base-colour texture,
// emission, alpha blending and an unlit switch. Defaults are the renderer's defaults.
//
// Lit surfaces: a Lambert diffuse and a GGX specular lobe per light. The base colour is
// multiplied by the texture (sRGB images are decoded to linear). Perceptual roughness is
// clamped to [0.089, 1]; reflectance r gives dielectrics 0.16 r² specular at normal incidence
// (0.04 at the default 0.5). Emission is added as it is, without exposure: 1.0 shows like a
// surface at scene value 1. Unlit surfaces show their base colour the same way and ignore
// lights, shadows and emission; fog applies to both. Blended materials are drawn after all
// opaque ones, farthest first, tested against depth but not writing it, and cast no shadows.
// Surfaces are single-sided: back faces are not drawn. Values that are not finite count as
// the default (or 0 for colours).
#pragma once

#include <optional>

#include "engine/draw/assets.hpp"
#include "engine/draw/color.hpp"
#include "engine/draw/image.hpp"

namespace engine::render {

enum class AlphaMode { Opaque, Blend };

struct StandardMaterial {
    draw::Color base_color = draw::Color::white();
    std::optional<draw::Handle<draw::Image>> base_color_texture;
    float perceptual_roughness = 0.5f;
    float metallic = 0.0f;
    float reflectance = 0.5f;
    draw::Color emissive = draw::Color::black();
    AlphaMode alpha_mode = AlphaMode::Opaque;
    bool unlit = false;
};

struct MeshMaterial3d {
    draw::Handle<StandardMaterial> material;
};

}  // namespace engine::render
