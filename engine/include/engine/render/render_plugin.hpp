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

// PostUpdate system set in which transforms are propagated. PostUpdate work that needs world
// positions orders itself after it with chain(set(RenderSet::PropagateTransforms), ...), which
// holds whether that work's plugin is added before or after RenderPlugin.
enum class RenderSet { PropagateTransforms };

}  // namespace engine::render
