#include "cameras.hpp"

#include "engine/render/camera.hpp"
#include "engine/scene/transform.hpp"
#include "palette.hpp"

namespace harrowfen_client::cameras {

using namespace engine::draw;
using namespace engine::render;
using engine::scene::Transform;

void spawn_cameras(engine::app::SystemContext& ctx) {
    auto world_camera = ctx.commands.spawn(
        MainCamera{}, Camera{.order = 0, .clear = ClearMode::Background},
        Projection{PerspectiveProjection{.fov_y = main_fov_radians, .near = 0.05f, .far = 1000.0f}},
        DistanceFog{.color = palette::background(),
                    .falloff = FogExponentialSquared{start_fog_density}},
        Transform::from_translation({0.0f, 1.6f, 0.0f}));

    // The overlay camera sits exactly at its parent: an identity transform.
    world_camera.spawn_child(ViewmodelCamera{}, Camera{.order = 1, .clear = ClearMode::None},
                             Projection{PerspectiveProjection{
                                 .fov_y = viewmodel_fov_radians, .near = 0.01f, .far = 1000.0f}},
                             RenderLayers::layer(1), Transform{});

    // Lights the hands from above, the left and behind the viewer, in the camera's own frame.
    Transform light;
    light.rotation = Transform::looking_to({0.4f, -1.0f, -0.6f}, {0.0f, 1.0f, 0.0f});
    world_camera.spawn_child(
        DirectionalLight{.color = Color::white(), .illuminance = 5000.0f, .shadows = false}, light,
        RenderLayers::layer(1));
}

}  // namespace harrowfen_client::cameras
