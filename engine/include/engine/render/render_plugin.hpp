// RenderPlugin: the asset stores, the render resources, transform propagation in PostUpdate,
// and the GPU renderer that the window calls after every frame.
#pragma once

#include "engine/app/app.hpp"

namespace engine::render {

// Render resources in the world: Assets<Mesh>, Assets<StandardMaterial>, Assets<Image>,
// ClearColor, AmbientLight, OverlayDrawList. Without a window (headless tests) everything
// but the GPU work is the same.
struct RenderPlugin {
    void build(app::App& app) const;
};

// PostUpdate system set in which transforms are propagated; later PostUpdate work that needs
// world positions (collider sync, UI) is ordered after it by registration.
enum class RenderSet { PropagateTransforms };

}  // namespace engine::render
