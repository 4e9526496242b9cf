// The physically based material: metallic/roughness with reflectance, base-colour texture,
// emission, alpha blending and an unlit switch. Defaults are the renderer's defaults.
#pragma once

#include <optional>

#include "engine/render/assets.hpp"
#include "engine/render/color.hpp"
#include "engine/render/image.hpp"

namespace engine::render {

enum class AlphaMode { Opaque, Blend };

struct StandardMaterial {
    Color base_color = Color::white();
    std::optional<Handle<Image>> base_color_texture;
    float perceptual_roughness = 0.5f;
    float metallic = 0.0f;
    float reflectance = 0.5f;
    Color emissive = Color::black();
    AlphaMode alpha_mode = AlphaMode::Opaque;
    bool unlit = false;
};

struct MeshMaterial3d {
    Handle<StandardMaterial> material;
};

}  // namespace engine::render
