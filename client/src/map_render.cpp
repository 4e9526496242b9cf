#include "map_render.hpp"

#include <cmath>
#include <map>

#include <glm/gtc/quaternion.hpp>

#include "engine/collision/physics.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/finite.hpp"
#include "engine/scene/transform.hpp"

namespace harrowfen_client::map_render {

using namespace engine::render;
using engine::scene::finite;
using engine::scene::Transform;
using harrowfen_shared::MapBoxKind;
using harrowfen_shared::MapKind;

namespace {

constexpr std::uint32_t grid_size = 128;

struct KindLook {
    float r, g, b;
};
constexpr KindLook kind_colours[18] = {
    {0.20f, 0.22f, 0.23f}, {0.72f, 0.65f, 0.54f}, {0.48f, 0.25f, 0.20f}, {0.42f, 0.38f, 0.34f},
    {0.37f, 0.50f, 0.55f}, {0.35f, 0.25f, 0.19f}, {0.25f, 0.42f, 0.23f}, {0.61f, 0.48f, 0.30f},
    {0.62f, 0.56f, 0.41f}, {0.55f, 0.58f, 0.56f}, {0.95f, 0.60f, 0.30f}, {0.45f, 0.60f, 0.85f},
    {0.55f, 0.80f, 0.45f}, {0.85f, 0.75f, 0.40f}, {0.80f, 0.45f, 0.75f}, {0.60f, 0.50f, 0.45f},
    {0.90f, 0.90f, 0.90f}, {0.40f, 0.75f, 0.75f},
};

bool textured(MapBoxKind kind) {
    return static_cast<int>(kind) >= 9;
}
// Kinds 0 and 6 are scenery the body walks through.
bool solid(MapBoxKind kind) {
    return kind != MapBoxKind::Kind0 && kind != MapBoxKind::Kind6;
}

// A box from the server is built only with finite numbers and positive sizes.
bool buildable(const harrowfen_shared::MapBox& b) {
    return finite({b.x, b.z, b.base_y, b.size_x, b.size_z, b.height, b.angle_degrees}) &&
           b.size_x > 0.0f && b.size_z > 0.0f && b.height > 0.0f;
}

// The raid ground is a thin slab whose top is 0.01 m above y = 0.
glm::vec3 ground_half_extents(float size) {
    return {size / 2.0f, 0.01f, size / 2.0f};
}

const glm::vec3 container_half{0.45f, 0.45f, 0.30f};

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = engine::log::logger("harrowfen_client::map_render");
    return logger;
}

}  // namespace

BoxPlacement place_box(const harrowfen_shared::MapBox& b) {
    return BoxPlacement{{b.x, b.base_y + b.height / 2.0f, b.z},
                        glm::angleAxis(glm::radians(b.angle_degrees), glm::vec3(1.0f, 0.0f, 0.0f)),
                        {b.size_x / 2.0f, b.height / 2.0f, b.size_z / 2.0f}};
}

engine::collision::CollisionWorld collision_world_of(const harrowfen_shared::MapLayout& layout) {
    using engine::collision::Box;
    engine::collision::CollisionWorld world;
    const float s = layout.size;
    if (layout.kind == MapKind::Raid && std::isfinite(s) && s > 0.0f) {
        world.add_box(
            Box{{s / 2.0f, 0.0f, s / 2.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, ground_half_extents(s)});
    }
    for (const auto& b : layout.boxes) {
        if (buildable(b) && solid(b.kind)) {
            const BoxPlacement placed = place_box(b);
            world.add_box(Box{placed.center, placed.rotation, placed.half_extents});
        }
    }
    for (const auto& c : layout.loot_containers) {
        if (finite({c.x, c.z})) {
            world.add_box(
                Box{{c.x, container_half.y, c.z}, {1.0f, 0.0f, 0.0f, 0.0f}, container_half});
        }
    }
    return world;
}

Image grid_texture() {
    Image image;
    image.width = grid_size;
    image.height = grid_size;
    image.format = ImageFormat::Rgba8Srgb;
    image.sampler = Sampler{
        .address = AddressMode::Repeat, .mag = FilterMode::Linear, .min = FilterMode::Linear};
    image.pixels.resize(std::size_t{grid_size} * grid_size * 4);
    for (std::uint32_t r = 0; r < grid_size; ++r) {
        for (std::uint32_t c = 0; c < grid_size; ++c) {
            std::uint8_t v = 255;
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
    if (std::abs(n.x) > 0.5f) {
        return {p.z * 0.5f, p.y * 0.5f};
    }
    if (std::abs(n.y) > 0.5f) {
        return {p.x * 0.5f, p.z * 0.5f};
    }
    return {p.x * 0.5f, p.y * 0.5f};
}

Mesh box_mesh_with_face_uvs(glm::vec3 extents) {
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
    // The scene's assets go with the last entity that uses them.
    constexpr auto temporary = engine::render::AssetLifetime::WhileReferenced;
    const Handle<Image> grid = stores.images.add(grid_texture(), temporary);
    std::map<MapBoxKind, Handle<StandardMaterial>> kind_materials;
    const bool size_ok = std::isfinite(layout.size) && layout.size > 0.0f;
    const float s = size_ok ? layout.size : 0.0f;
    if (!size_ok) {
        log()->warn("map size {} is not a positive number; built as 0", layout.size);
    }

    if (layout.kind == MapKind::Raid && size_ok) {
        auto ground =
            commands.spawn(Mesh3d{stores.meshes.add(Mesh::plane(s), temporary)},
                           MeshMaterial3d{stores.materials.add(
                               StandardMaterial{.base_color = Color::srgb(0.30f, 0.35f, 0.24f),
                                                .perceptual_roughness = 1.0f},
                               temporary)},
                           Transform::from_translation({s / 2.0f, 0.0f, s / 2.0f}),
                           BoxCollider{ground_half_extents(s)});
        mark(ground);
    }

    for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
        const auto& b = layout.boxes[i];
        if (!buildable(b)) {
            log()->warn("map box {} skipped: position ({}, {}, {}), size ({}, {}, {}), angle {}", i,
                        b.x, b.base_y, b.z, b.size_x, b.height, b.size_z, b.angle_degrees);
            continue;
        }
        auto cached = kind_materials.find(b.kind);
        if (cached == kind_materials.end()) {
            const KindLook& look = kind_colours[static_cast<int>(b.kind)];
            StandardMaterial material{.base_color = Color::srgb(look.r, look.g, look.b),
                                      .perceptual_roughness = 0.9f};
            if (textured(b.kind)) {
                material.base_color_texture = grid;
                material.perceptual_roughness = 0.85f;
            }
            cached =
                kind_materials.emplace(b.kind, stores.materials.add(material, temporary)).first;
        }
        const BoxPlacement placed = place_box(b);
        const glm::vec3 half = placed.half_extents;
        const Mesh mesh =
            textured(b.kind) ? box_mesh_with_face_uvs(half * 2.0f) : Mesh::cuboid(half);
        Transform transform = Transform::from_translation(placed.center);
        transform.rotation = placed.rotation;
        auto entity = commands.spawn(Mesh3d{stores.meshes.add(mesh, temporary)},
                                     MeshMaterial3d{cached->second}, transform);
        mark(entity);
        if (solid(b.kind)) {
            entity.insert(BoxCollider{half});
        }
    }

    const Handle<Mesh> container_mesh = stores.meshes.add(Mesh::cuboid(container_half), temporary);
    const Handle<StandardMaterial> container_material = stores.materials.add(
        StandardMaterial{.base_color = Color::srgb(0.85f, 0.51f, 0.17f)}, temporary);
    for (const auto& c : layout.loot_containers) {
        if (!finite({c.x, c.z})) {
            log()->warn("loot container {} skipped: position ({}, {})", c.container_id, c.x, c.z);
            continue;
        }
        auto entity = commands.spawn(Mesh3d{container_mesh}, MeshMaterial3d{container_material},
                                     Transform::from_translation({c.x, 0.45f, c.z}),
                                     BoxCollider{container_half});
        mark(entity);
    }

    const Handle<StandardMaterial> zone_material =
        stores.materials.add(StandardMaterial{.base_color = Color::srgb(0.49f, 1.00f, 0.61f, 0.35f),
                                              .emissive = Color::linear_rgb(0.2f, 0.8f, 0.3f),
                                              .alpha_mode = AlphaMode::Blend,
                                              .unlit = true},
                             temporary);
    for (const auto& z : layout.extraction_zones) {
        if (!finite({z.x, z.z, z.size_x, z.size_z}) || z.size_x <= 0.0f || z.size_z <= 0.0f) {
            log()->warn("extraction zone \"{}\" skipped: position ({}, {}), size ({}, {})", z.name,
                        z.x, z.z, z.size_x, z.size_z);
            continue;
        }
        auto entity = commands.spawn(
            Mesh3d{stores.meshes.add(Mesh::cuboid({z.size_x / 2.0f, 1.25f, z.size_z / 2.0f}),
                                     temporary)},
            MeshMaterial3d{zone_material}, Transform::from_translation({z.x, 1.25f, z.z}));
        mark(entity);
    }

    const Color light_colour =
        layout.kind == MapKind::Raid ? Color::srgb(1.0f, 0.85f, 0.7f) : Color::white();
    const Transform light = Transform::from_translation({s / 2.0f + 30.0f, 60.0f, s / 2.0f + 20.0f})
                                .looking_at({s / 2.0f, 0.0f, s / 2.0f}, {0.0f, 1.0f, 0.0f});
    auto sun = commands.spawn(DirectionalLight{.color = light_colour,
                                               .illuminance = 9000.0f,
                                               .shadows = true,
                                               .shadow_depth_bias = 0.02f,
                                               .shadow_normal_bias = 1.8f},
                              light);
    mark(sun);
}

}  // namespace harrowfen_client::map_render
