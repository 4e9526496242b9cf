#include "engine/render/render_plugin.hpp"

#include <memory>

#include "asset_release.hpp"
#include "engine/draw/image.hpp"
#include "engine/draw/overlay.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/scene/transform.hpp"
#include "engine/window/window.hpp"
#include "gpu_renderer.hpp"

namespace engine::render {

void RenderPlugin::build(app::App& app) const {
    ecs::World& w = app.world();
    w.init_resource<draw::Assets<Mesh>>();
    w.init_resource<draw::Assets<StandardMaterial>>();
    w.init_resource<draw::Assets<draw::Image>>();
    w.init_resource<ClearColor>();
    w.init_resource<AmbientLight>();
    w.init_resource<draw::OverlayDrawList>();
    app.add_plugin(scene::TransformPlugin{});
    app.add_systems(app::Stage::PostUpdate,
                    app::system(ReleaseUnreferencedAssets{}, "release_unreferenced_assets"));

    // The window calls the hook with its GL context current; the renderer is made lazily on
    // the first frame and released before the context goes away.
    auto renderer = std::make_shared<GpuRenderer>();
    w.insert_resource(
        window::RenderHook{[renderer](ecs::World& world, const window::RenderTarget& target) {
                               renderer->render(world, target);
                           },
                           [renderer] { renderer->release(); }});
}

}  // namespace engine::render
