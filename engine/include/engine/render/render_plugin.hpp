// RenderPlugin: the asset stores, the render resources, transform propagation in PostUpdate
// (scene::TransformPlugin), and the GPU renderer that the window calls after every frame.
#pragma once

#include "engine/app/app.hpp"

namespace engine::render {

// Render resources in the world: Assets<Mesh>, Assets<StandardMaterial>, Assets<Image>,
// ClearColor, AmbientLight, OverlayDrawList. Without a window (headless tests) everything
// but the GPU work is the same.
//
// Every frame in PostUpdate, after transform propagation, it removes the assets added with
// AssetLifetime::WhileReferenced that nothing refers to: no Mesh3d, no MeshMaterial3d and no
// remaining material's base-colour texture. The first sweep after an asset's add spares it,
// since the entity that will hold it may still wait in a command queue; the store is written
// only when something goes.
struct RenderPlugin {
    void build(app::App& app) const;
};

}  // namespace engine::render
