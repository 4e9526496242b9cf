/*
 * Gives each StoreRelease the walk that marks its handles in use: meshes and materials are found
 * through entity components, images through the materials left in their store.
 */
#include "asset_release.hpp"

namespace engine::render {

void ReleaseUnreferencedAssets::operator()(app::SystemContext& ctx) {
    ecs::World& w = ctx.world;
    meshes_.run(w, [&w](auto&& refer) {
        for (auto [e, mesh] : w.view<Mesh3d>()) {
            refer(mesh.mesh);
        }
    });
    materials_.run(w, [&w](auto&& refer) {
        for (auto [e, material] : w.view<MeshMaterial3d>()) {
            refer(material.material);
        }
    });
    images_.run(w, [&w](auto&& refer) {
        w.required_resource<draw::Assets<StandardMaterial>>().for_each(
            [&refer](draw::Handle<StandardMaterial>, const StandardMaterial& m) {
                // A material without a base-colour texture keeps no image in use.
                if (m.base_color_texture) {
                    refer(*m.base_color_texture);
                }
            });
    });
}

}  // namespace engine::render
