/*
 * Spawns the entities of a planned map. spawn_marked_map_layout logs what the plan left out, then
 * gives each piece a mesh and a material, spawns it, marks it and adds a collider where the plan
 * asks for one; the light comes last. Materials are shared within a build, by box kind or by piece
 * type, while boxes and zones get a mesh each because their sizes differ. For the textured kinds,
 * grid_texture supplies the image and face_uv the coordinates that repeat it.
 */
#include "map_render.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/collision/physics.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/transform.hpp"
#include "palette.hpp"

namespace harrowfen_client::map_render {

using namespace engine::draw;
using namespace engine::render;
using engine::scene::Transform;
using harrowfen_shared::MapBoxKind;

namespace {

// Side in pixels. It holds exactly two 64-pixel squares, so the checker pattern continues unbroken
// where the texture repeats.
constexpr std::uint32_t grid_size = 128;

// Goes by the kind's number: 9 and above get the grid, lower ones a plain colour.
bool textured(MapBoxKind kind) {
    return static_cast<int>(kind) >= 9;
}
// The logger is created on the first call and kept for later ones.
const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = engine::log::logger("harrowfen_client::map_render");
    return logger;
}

}  // namespace

// The result holds references into the world's resources, so it must not be used after they are
// gone.
AssetStores asset_stores_of(engine::ecs::World& world) {
    return AssetStores{
        world.required_resource_mut<engine::draw::Assets<engine::render::Mesh>>(),
        world.required_resource_mut<engine::draw::Assets<engine::render::StandardMaterial>>(),
        world.required_resource_mut<engine::draw::Assets<engine::draw::Image>>()};
}

Image grid_texture() {
    Image image;
    image.width = grid_size;
    image.height = grid_size;
    image.format = ImageFormat::Rgba8Srgb;
    image.sampler = Sampler{
        .address = AddressMode::Repeat, .mag = FilterMode::Linear, .min = FilterMode::Linear};
    // Four bytes per pixel, 65536 in all, stored row by row.
    image.pixels.resize(std::size_t{grid_size} * grid_size * 4);
    for (std::uint32_t r = 0; r < grid_size; ++r) {
        for (std::uint32_t c = 0; c < grid_size; ++c) {
            std::uint8_t v = 255;
            // Lines take precedence over squares: rows and columns 0, 1, 64 and 65 are 150.
            // Elsewhere the square decides: row 10, column 70 gives 0 + 1, odd, so 205; row 70,
            // column 70 gives 1 + 1, even, so 255.
            if (r % 64 < 2 || c % 64 < 2) {
                v = 150;
            } else if ((r / 64 + c / 64) % 2 == 1) {
                v = 205;
            }
            std::uint8_t* p = &image.pixels[(std::size_t{r} * grid_size + c) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return image;
}

glm::vec2 face_uv(glm::vec3 p, glm::vec3 n) {
    // Picks the two axes that lie in the face. A cuboid's normal has one component of length 1 and
    // the others 0, so 0.5 separates them with room for rounding. A face 4 m wide along x runs
    // from -2 to 2, which becomes -1 to 1, two repeats.
    if (std::abs(n.x) > 0.5f) {
        return {p.z * 0.5f, p.y * 0.5f};
    }
    if (std::abs(n.y) > 0.5f) {
        return {p.x * 0.5f, p.z * 0.5f};
    }
    return {p.x * 0.5f, p.y * 0.5f};
}

Mesh box_mesh_with_face_uvs(glm::vec3 extents) {
    // Mesh::cuboid takes half extents, hence the halving. Positions are relative to the box's
    // centre, so the grid is anchored there and not to the world. The loop needs one normal and
    // one coordinate per position.
    Mesh mesh = Mesh::cuboid(extents * 0.5f);
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        mesh.uvs[i] = face_uv(mesh.positions[i], mesh.normals[i]);
    }
    return mesh;
}

void spawn_marked_map_layout(engine::ecs::Commands& commands, const AssetStores& stores,
                             const harrowfen_shared::MapLayout& layout,
                             const std::function<void(engine::ecs::EntityCommands&)>& mark) {
    using engine::collision::BoxCollider;
    const MapPlan plan = plan_map(layout);
    for (const std::string& line : plan.skipped) {
        log()->warn("{}", line);
    }
    // The scene's assets go with the last entity that uses them.
    constexpr auto temporary = engine::draw::AssetLifetime::WhileReferenced;
    // One image serves every textured kind, and it is added even when no box uses it.
    const Handle<Image> grid = stores.images.add(grid_texture(), temporary);
    std::map<MapBoxKind, Handle<StandardMaterial>> kind_materials;

    // Containers share one mesh and one material and zones one material; all three are made
    // once per build, even for a map without containers or zones.
    struct Shared {
        Handle<Mesh> container_mesh;
        Handle<StandardMaterial> container_material;
        Handle<StandardMaterial> zone_material;
    };
    // Filled by the first call of shared_assets, whichever piece makes it; later calls return the
    // same handles.
    std::optional<Shared> shared;
    auto shared_assets = [&]() -> const Shared& {
        if (!shared) {
            shared = Shared{.container_mesh = stores.meshes.add(
                                Mesh::cuboid(loot_container_half_extents), temporary),
                            .container_material = stores.materials.add(
                                StandardMaterial{.base_color = palette::container()}, temporary),
                            .zone_material = stores.materials.add(
                                StandardMaterial{.base_color = palette::extraction_zone(),
                                                 .emissive = palette::extraction_zone_glow(),
                                                 .alpha_mode = AlphaMode::Blend,
                                                 .unlit = true},
                                temporary)};
        }
        return *shared;
    };
    // The first box of a kind creates its material and the rest reuse the handle.
    auto box_material = [&](MapBoxKind kind) {
        auto cached = kind_materials.find(kind);
        if (cached == kind_materials.end()) {
            // The kind is used directly as an index, so the palette table needs an entry for every
            // kind that can reach this point.
            const palette::Srgb& look = palette::map_box_kinds[static_cast<int>(kind)];
            StandardMaterial material{.base_color = Color::srgb(look.r, look.g, look.b),
                                      .perceptual_roughness = 0.9f};
            if (textured(kind)) {
                material.base_color_texture = grid;
                material.perceptual_roughness = 0.85f;
            }
            // emplace returns an iterator and a flag; taking the iterator lets found and new
            // materials share the return below.
            cached = kind_materials.emplace(kind, stores.materials.add(material, temporary)).first;
        }
        return cached->second;
    };

    for (const MapPiece& piece : plan.pieces) {
        const glm::vec3 half = piece.placement.half_extents;
        Handle<Mesh> mesh;
        Handle<StandardMaterial> material;
        switch (piece.kind) {
            case PieceKind::Ground:
                // Mesh::plane is given the full side, unlike Mesh::cuboid, which is given half
                // extents.
                mesh = stores.meshes.add(Mesh::plane(half.x * 2.0f), temporary);
                material = stores.materials.add(
                    StandardMaterial{.base_color = palette::ground(), .perceptual_roughness = 1.0f},
                    temporary);
                break;
            case PieceKind::Box:
                material = box_material(piece.box_kind);
                // The two builders differ in units: box_mesh_with_face_uvs takes full extents and
                // Mesh::cuboid half extents. Both give a box of the same size.
                mesh =
                    stores.meshes.add(textured(piece.box_kind) ? box_mesh_with_face_uvs(half * 2.0f)
                                                               : Mesh::cuboid(half),
                                      temporary);
                break;
            case PieceKind::LootContainer:
                mesh = shared_assets().container_mesh;
                material = shared_assets().container_material;
                break;
            case PieceKind::ExtractionZone:
                material = shared_assets().zone_material;
                mesh = stores.meshes.add(Mesh::cuboid(half), temporary);
                break;
        }
        // No scale is set here. The size is built into the mesh and repeated in the collider, so
        // both must come from the same half extents.
        Transform transform = Transform::from_translation(piece.placement.center);
        transform.rotation = piece.placement.rotation;
        auto entity = commands.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, transform);
        mark(entity);
        // Extraction zones and boxes of kinds 0 and 6 are drawn but get no collider.
        if (piece.collides) {
            entity.insert(BoxCollider{half});
        }
    }
    // Makes the shared assets if no container or zone asked for them in the loop; otherwise it
    // changes nothing.
    shared_assets();

    // The up vector must not be parallel to the viewing direction. The light stands 30 m and 20 m
    // to the side of its target, so it never looks straight down.
    const Transform light = Transform::from_translation(plan.light.position)
                                .looking_at(plan.light.target, {0.0f, 1.0f, 0.0f});
    // The two biases shift the shadow comparison away from the surface, which keeps lit faces from
    // casting specks of shadow on themselves.
    auto sun = commands.spawn(
        DirectionalLight{.color = plan.light.warm ? palette::warm_sunlight() : Color::white(),
                         .illuminance = 9000.0f,
                         .shadows = true,
                         .shadow_depth_bias = 0.02f,
                         .shadow_normal_bias = 1.8f},
        light);
    // The sun needs the mark as well, or it would stay behind when the caller removes the marked
    // scene.
    mark(sun);
}

}  // namespace harrowfen_client::map_render
