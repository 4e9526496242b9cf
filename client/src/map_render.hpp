// Turns a map layout into the scene the player sees and collides with: meshes, materials,
// static box colliders and one directional light, each entity carrying the caller's marker so
// the caller can remove the whole scene at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/draw/assets.hpp"
#include "engine/draw/image.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "harrowfen/map_layout.hpp"
#include "map_plan.hpp"

namespace harrowfen_client::map_render {

struct AssetStores {
    engine::draw::Assets<engine::render::Mesh>& meshes;
    engine::draw::Assets<engine::render::StandardMaterial>& materials;
    engine::draw::Assets<engine::draw::Image>& images;
};
// The world's stores, which RenderPlugin installs; without them the program stops.
AssetStores asset_stores_of(engine::ecs::World& world);

// The 128 x 128 grid: a 2 x 2 checker of 64-pixel squares with 2-pixel grey lines, repeating.
engine::draw::Image grid_texture();

// Texture coordinate of a face-UV cuboid vertex: one repeat per 2 m on every face.
glm::vec2 face_uv(glm::vec3 position, glm::vec3 normal);

// The cuboid of the given full extents (metres) with face_uv coordinates.
engine::render::Mesh box_mesh_with_face_uvs(glm::vec3 extents);

// Builds one layout with `mark` applied to every entity it spawns.
void spawn_marked_map_layout(engine::ecs::Commands& commands, const AssetStores& stores,
                             const harrowfen_shared::MapLayout& layout,
                             const std::function<void(engine::ecs::EntityCommands&)>& mark);

// Builds one layout's plan, each entity carrying a copy of `marker`; every skipped piece is
// logged as a warning.
template <class Marker>
void spawn_map_layout(engine::ecs::Commands& commands, const AssetStores& stores,
                      const harrowfen_shared::MapLayout& layout, const Marker& marker) {
    spawn_marked_map_layout(commands, stores, layout,
                            [&marker](engine::ecs::EntityCommands& e) { e.insert(marker); });
}

}  // namespace harrowfen_client::map_render
