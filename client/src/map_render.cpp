#include "map_render.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/collision/physics.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/finite.hpp"
#include "engine/scene/transform.hpp"
#include "palette.hpp"

namespace harrowfen_client::map_render {

using namespace engine::draw;
using namespace engine::render;
using engine::scene::finite;
using engine::scene::Transform;
using harrowfen_shared::MapBoxKind;
using harrowfen_shared::MapKind;

namespace {

constexpr std::uint32_t grid_size = 128;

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

MapPlan plan_map(const harrowfen_shared::MapLayout& layout) {
    MapPlan plan;
    const bool size_ok = std::isfinite(layout.size) && layout.size > 0.0f;
    const float s = size_ok ? layout.size : 0.0f;
    if (!size_ok) {
        plan.skipped.push_back(
            fmt::format("map size {} is not a positive number; built as 0", layout.size));
    }
    const glm::quat upright{1.0f, 0.0f, 0.0f, 0.0f};

    if (layout.kind == MapKind::Raid && size_ok) {
        plan.pieces.push_back(
            {.kind = PieceKind::Ground,
             .placement = {{s / 2.0f, 0.0f, s / 2.0f}, upright, ground_half_extents(s)},
             .collides = true});
    }
    for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
        const auto& b = layout.boxes[i];
        if (!buildable(b)) {
            plan.skipped.push_back(fmt::format(
                "map box {} skipped: position ({}, {}, {}), size ({}, {}, {}), angle {}", i, b.x,
                b.base_y, b.z, b.size_x, b.height, b.size_z, b.angle_degrees));
            continue;
        }
        plan.pieces.push_back({.kind = PieceKind::Box,
                               .box_kind = b.kind,
                               .placement = place_box(b),
                               .collides = solid(b.kind)});
    }
    for (const auto& c : layout.loot_containers) {
        if (!finite({c.x, c.z})) {
            plan.skipped.push_back(fmt::format("loot container {} skipped: position ({}, {})",
                                               c.container_id, c.x, c.z));
            continue;
        }
        plan.pieces.push_back({.kind = PieceKind::LootContainer,
                               .placement = {{c.x, container_half.y, c.z}, upright, container_half},
                               .collides = true});
    }
    for (const auto& z : layout.extraction_zones) {
        if (!finite({z.x, z.z, z.size_x, z.size_z}) || z.size_x <= 0.0f || z.size_z <= 0.0f) {
            plan.skipped.push_back(
                fmt::format("extraction zone \"{}\" skipped: position ({}, {}), size ({}, {})",
                            z.name, z.x, z.z, z.size_x, z.size_z));
            continue;
        }
        // A translucent box 2.5 m tall standing on the ground, which the body walks through.
        plan.pieces.push_back(
            {.kind = PieceKind::ExtractionZone,
             .placement = {{z.x, 1.25f, z.z}, upright, {z.size_x / 2.0f, 1.25f, z.size_z / 2.0f}},
             .collides = false});
    }
    plan.light = {.position = {s / 2.0f + 30.0f, 60.0f, s / 2.0f + 20.0f},
                  .target = {s / 2.0f, 0.0f, s / 2.0f},
                  .warm = layout.kind == MapKind::Raid};
    return plan;
}

AssetStores asset_stores_of(engine::ecs::World& world) {
    return AssetStores{
        world.required_resource_mut<engine::draw::Assets<engine::render::Mesh>>(),
        world.required_resource_mut<engine::draw::Assets<engine::render::StandardMaterial>>(),
        world.required_resource_mut<engine::draw::Assets<engine::draw::Image>>()};
}

engine::collision::CollisionWorld collision_world_of(const harrowfen_shared::MapLayout& layout) {
    engine::collision::CollisionWorld world;
    for (const MapPiece& piece : plan_map(layout).pieces) {
        if (piece.collides) {
            const BoxPlacement& p = piece.placement;
            world.add_box({p.center, p.rotation, p.half_extents});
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
    const MapPlan plan = plan_map(layout);
    for (const std::string& line : plan.skipped) {
        log()->warn("{}", line);
    }
    // The scene's assets go with the last entity that uses them.
    constexpr auto temporary = engine::draw::AssetLifetime::WhileReferenced;
    const Handle<Image> grid = stores.images.add(grid_texture(), temporary);
    std::map<MapBoxKind, Handle<StandardMaterial>> kind_materials;

    // Containers share one mesh and one material and zones one material; all three are made
    // once per build, even for a map without containers or zones.
    struct Shared {
        Handle<Mesh> container_mesh;
        Handle<StandardMaterial> container_material;
        Handle<StandardMaterial> zone_material;
    };
    std::optional<Shared> shared;
    auto shared_assets = [&]() -> const Shared& {
        if (!shared) {
            shared =
                Shared{.container_mesh = stores.meshes.add(Mesh::cuboid(container_half), temporary),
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
    auto box_material = [&](MapBoxKind kind) {
        auto cached = kind_materials.find(kind);
        if (cached == kind_materials.end()) {
            const palette::Srgb& look = palette::map_box_kinds[static_cast<int>(kind)];
            StandardMaterial material{.base_color = Color::srgb(look.r, look.g, look.b),
                                      .perceptual_roughness = 0.9f};
            if (textured(kind)) {
                material.base_color_texture = grid;
                material.perceptual_roughness = 0.85f;
            }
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
                mesh = stores.meshes.add(Mesh::plane(half.x * 2.0f), temporary);
                material = stores.materials.add(
                    StandardMaterial{.base_color = palette::ground(), .perceptual_roughness = 1.0f},
                    temporary);
                break;
            case PieceKind::Box:
                material = box_material(piece.box_kind);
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
        Transform transform = Transform::from_translation(piece.placement.center);
        transform.rotation = piece.placement.rotation;
        auto entity = commands.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, transform);
        mark(entity);
        if (piece.collides) {
            entity.insert(BoxCollider{half});
        }
    }
    shared_assets();

    const Transform light = Transform::from_translation(plan.light.position)
                                .looking_at(plan.light.target, {0.0f, 1.0f, 0.0f});
    auto sun = commands.spawn(
        DirectionalLight{.color = plan.light.warm ? palette::warm_sunlight() : Color::white(),
                         .illuminance = 9000.0f,
                         .shadows = true,
                         .shadow_depth_bias = 0.02f,
                         .shadow_normal_bias = 1.8f},
        light);
    mark(sun);
}

}  // namespace harrowfen_client::map_render
