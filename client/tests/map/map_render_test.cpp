// The map scene builder on the real application with CPU-side asset stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/collision/physics.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/scene/transform.hpp"
#include "map_render.hpp"

using namespace harrowfen_client::map_render;
using namespace engine::draw;
using namespace engine::render;
using engine::collision::Box;
using engine::collision::BoxCollider;
using engine::collision::CollisionWorld;
using engine::scene::Transform;
using harrowfen_shared::MapBox;
using harrowfen_shared::MapBoxKind;
using harrowfen_shared::MapKind;
using harrowfen_shared::MapLayout;

namespace {

// Checks how a map layout becomes a drawn scene and a collision world. Hand-made layouts and the
// playground course go through plan_map, which lists the pieces to keep, those skipped and the
// light; spawn_map_layout, run inside Built on a real App; and collision_world_of. Some tests
// compare counts and values worked out by hand, while TheSceneAndTheCollisionWorldFollowThePlan
// holds the scene and the collision world against the plan itself. The last test covers the grid
// image and the texture coordinates that go with it.
struct Marker {
    int build = 0;
};

// Builds a layout one or more times in one world and keeps the totals. The counts are taken once,
// after the last build, so later changes to the app don't show in them. Entities are counted by
// Marker, so anything the app itself adds stays out of that number.
struct Built {
    engine::app::App app;
    std::size_t entities = 0;
    std::size_t colliders = 0;
    std::size_t lights = 0;
    std::size_t materials = 0;
    std::size_t images = 0;

    explicit Built(const MapLayout& layout, int builds = 1) {
        // The three asset stores are dereferenced below without a check, so they must be in the
        // world before the first build.
        app.add_plugin(RenderPlugin{});
        auto& w = app.world();
        for (int b = 0; b < builds; ++b) {
            engine::ecs::Commands commands(w);
            spawn_map_layout(commands,
                             AssetStores{*w.resource_mut<Assets<Mesh>>(),
                                         *w.resource_mut<Assets<StandardMaterial>>(),
                                         *w.resource_mut<Assets<Image>>()},
                             layout, Marker{b});
            // Spawns are queued in the commands until this call; without it the counts below would
            // miss them.
            w.apply_commands();
        }
        entities = w.count<Marker>();
        colliders = w.count<BoxCollider>();
        lights = w.count<DirectionalLight>();
        materials = w.resource<Assets<StandardMaterial>>()->size();
        images = w.resource<Assets<Image>>()->size();
    }
    // The entity must carry a MeshMaterial3d whose handle is still in the store; neither pointer
    // is checked.
    const StandardMaterial& material_of(engine::ecs::Entity e) {
        return *app.world().resource<Assets<StandardMaterial>>()->get(
            app.world().get<MeshMaterial3d>(e)->material);
    }
};

// Each box gets the same 2 by 4 footprint and height 1, so its half extents are (1, 0.5, 2)
// whatever the kind.
MapBox box(int kind, float x, float z, float angle = 0.0f) {
    return MapBox{.kind = MapBoxKind{static_cast<std::uint8_t>(kind)},
                  .x = x,
                  .z = z,
                  .size_x = 2,
                  .size_z = 4,
                  .height = 1,
                  .angle_degrees = angle};
}

// A small raid map with scenery, solid and textured boxes, a ramp, containers and a zone.
MapLayout small_raid_layout() {
    MapLayout layout;
    layout.kind = MapKind::Raid;
    layout.size = 100;
    // The boxes alone sit at z = 10, each at its own x, which lets a test find them by position:
    // the containers are at z 5 and 6, the zone at 90 and the ground's centre at 50.
    layout.boxes = {box(0, 10, 10), box(6, 20, 10), box(3, 30, 10), box(11, 40, 10, 30.0f),
                    box(11, 50, 10)};
    layout.loot_containers = {{.container_id = 1, .x = 5, .z = 5},
                              {.container_id = 2, .x = 6, .z = 6}};
    layout.extraction_zones = {{.name = "Gate", .x = 90, .z = 90, .size_x = 4, .size_z = 6}};
    layout.spawn_points = {{1, 1}};
    return layout;
}

// A raid map with a bad number or size in every kind of piece but one box.
MapLayout bad_pieces_layout() {
    MapLayout layout;
    layout.kind = MapKind::Raid;
    layout.size = 50;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Box 0 is the good one. The others fail in turn on a NaN position, an infinite angle, a zero
    // width and a negative height.
    layout.boxes = {box(3, 1, 1), box(3, nan, 1), box(3, 1, 1, inf),
                    MapBox{.kind = MapBoxKind::Kind3, .size_x = 0, .size_z = 1, .height = 1},
                    MapBox{.kind = MapBoxKind::Kind3, .size_x = 1, .size_z = 1, .height = -2}};
    layout.loot_containers = {{.x = inf, .z = 0}};
    layout.extraction_zones = {{.name = "Bad", .x = 1, .z = 1, .size_x = -1, .size_z = 1}};
    return layout;
}

// Has no pieces of its own, so what a test sees comes from the NaN size alone: no ground, and a
// light placed as if the map's centre were the origin.
MapLayout no_size_layout() {
    MapLayout layout;
    layout.size = std::numeric_limits<float>::quiet_NaN();
    return layout;
}

}  // namespace

TEST(MapRender, ThePlaygroundCourse) {
    Built built(MapLayout::playground());
    // 80 boxes, one zone, the light; no ground plane, no loot containers.
    EXPECT_EQ(built.entities, 82u);
    EXPECT_EQ(built.colliders, 80u);
    EXPECT_EQ(built.lights, 1u);
    // Kinds 9 to 17 once each, the container and the zone material; one grid image.
    EXPECT_EQ(built.materials, 11u);
    EXPECT_EQ(built.images, 1u);

    auto& w = built.app.world();
    const auto light = *w.single<DirectionalLight>();
    EXPECT_EQ(w.get<DirectionalLight>(light)->color, Color::white());
    EXPECT_TRUE(w.get<DirectionalLight>(light)->shadows);
    EXPECT_EQ(w.get<DirectionalLight>(light)->illuminance, 9000.0f);
    EXPECT_EQ(w.get<Transform>(light)->translation, glm::vec3(120, 60, 110));
    // A light shines along its local -z axis. From (120, 60, 110) to the map's centre at (90, 0,
    // 90) is (-30, -60, -20), the direction expected below.
    const glm::vec3 aim = w.get<Transform>(light)->rotation * glm::vec3(0, 0, -1);
    EXPECT_NEAR(glm::distance(aim, glm::normalize(glm::vec3(-30, -60, -20))), 0.0f, 1e-5f);
}

TEST(MapRender, ASmallRaidLayoutWithEveryKindOfPiece) {
    const MapLayout layout = small_raid_layout();
    Built built(layout);
    // Ground, five boxes, two containers, one zone, the light.
    EXPECT_EQ(built.entities, 10u);
    // Ground, three solid boxes (kinds 0 and 6 are scenery), two containers.
    EXPECT_EQ(built.colliders, 6u);
    // Ground, kinds 0, 6, 3 and 11 (shared by both), container, zone.
    EXPECT_EQ(built.materials, 7u);

    auto& w = built.app.world();
    // Keyed by x, so two boxes at the same x would collapse into one entry and fail the size check
    // below. Exact float comparison works here because 10 to 50 are whole numbers that pass
    // through unchanged.
    std::map<float, engine::ecs::Entity> boxes_by_x;
    for (auto [e, mesh, transform] : w.view<Mesh3d, Transform>()) {
        if (transform.translation.z == 10.0f) {
            boxes_by_x[transform.translation.x] = e;
        }
    }
    ASSERT_EQ(boxes_by_x.size(), 5u);
    EXPECT_FALSE(w.has<BoxCollider>(boxes_by_x[10]));
    EXPECT_FALSE(w.has<BoxCollider>(boxes_by_x[20]));
    EXPECT_EQ(w.get<BoxCollider>(boxes_by_x[30])->half_extents, glm::vec3(1, 0.5f, 2));
    EXPECT_EQ(w.get<MeshMaterial3d>(boxes_by_x[40])->material,
              w.get<MeshMaterial3d>(boxes_by_x[50])->material);
    // Kind 11 carries a base colour texture while kind 3 is plain.
    EXPECT_TRUE(built.material_of(boxes_by_x[40]).base_color_texture);
    EXPECT_FALSE(built.material_of(boxes_by_x[30]).base_color_texture);
    // The 30 degree ramp raises its -z end.
    const glm::vec3 back = w.get<Transform>(boxes_by_x[40])->rotation * glm::vec3(0, 0, -1);
    // The -z direction turned by 30 degrees has y = sin 30 = 0.5. A flat box would give 0 and a
    // ramp tilted the other way -0.5.
    EXPECT_GT(back.y, 0.49f);

    std::size_t grounds = 0;
    for (auto [e, collider, transform] : w.view<BoxCollider, Transform>()) {
        // The ground is recognised by its size: half of 100 m on x and z, with a half thickness of
        // 0.01.
        if (collider.half_extents == glm::vec3(50, 0.01f, 50)) {
            ++grounds;
            EXPECT_EQ(transform.translation, glm::vec3(50, 0, 50));
        }
    }
    EXPECT_EQ(grounds, 1u);
    const auto light = *w.single<DirectionalLight>();
    EXPECT_EQ(w.get<DirectionalLight>(light)->color, Color::srgb(1.0f, 0.85f, 0.7f));

    // Building again makes new materials: builds never share them.
    Built twice(layout, 2);
    // One build makes 7 materials, so two builds in the same world make 14; sharing would leave it
    // at 7.
    EXPECT_EQ(twice.materials, 14u);
}

TEST(MapRender, BadPiecesFromTheServerAreSkipped) {
    Built built(bad_pieces_layout());
    // Ground, the one good box, the light.
    EXPECT_EQ(built.entities, 3u);

    Built odd(no_size_layout());
    EXPECT_EQ(odd.entities, 1u) << "only the light";
}

TEST(MapRender, ThePlanOfALayout) {
    struct Case {
        const char* name;
        MapLayout layout;
        // Compared as a whole list, so a changed order fails as well as a missing piece: ground,
        // boxes, containers, then zones.
        std::vector<std::pair<PieceKind, bool>> pieces;  // kind and collides, in order
        std::size_t skipped;
        glm::vec3 light;
        bool warm;
    };
    const auto ground = std::pair(PieceKind::Ground, true);
    const auto solid_box = std::pair(PieceKind::Box, true);
    const auto scenery = std::pair(PieceKind::Box, false);
    const std::vector<Case> cases = {
        {"small raid",
         small_raid_layout(),
         {ground,
          scenery,
          scenery,
          solid_box,
          solid_box,
          solid_box,
          {PieceKind::LootContainer, true},
          {PieceKind::LootContainer, true},
          {PieceKind::ExtractionZone, false}},
         0,
         {80, 60, 70},
         true},
        // Four boxes, one container and one zone are left out; the good box is kept.
        {"bad pieces", bad_pieces_layout(), {ground, solid_box}, 6, {55, 60, 45}, true},
        {"no size", no_size_layout(), {}, 1, {30, 60, 20}, true},
    };
    for (const Case& c : cases) {
        const MapPlan plan = plan_map(c.layout);
        std::vector<std::pair<PieceKind, bool>> pieces;
        for (const MapPiece& piece : plan.pieces) {
            pieces.emplace_back(piece.kind, piece.collides);
        }
        EXPECT_EQ(pieces, c.pieces) << c.name;
        // A ground that can't be made counts as skipped too, which is why the layout without a
        // size expects 1 although it has no pieces.
        EXPECT_EQ(plan.skipped.size(), c.skipped) << c.name;
        // The light stands at the map's centre plus (30, 60, 20). For size 100 that is (50 + 30,
        // 60, 50 + 20) = (80, 60, 70); with a NaN size the centre is taken as 0.
        EXPECT_EQ(plan.light.position, c.light) << c.name;
        EXPECT_EQ(plan.light.warm, c.warm) << c.name;
    }

    const MapPlan raid = plan_map(small_raid_layout());
    // Fixed indices follow: 0 is the ground, 1 to 5 the boxes, 6 and 7 the containers, 8 the zone.
    // Piece 4 is therefore box 3 of the layout, the ramp.
    ASSERT_EQ(raid.pieces.size(), 9u);
    // The ground's collider is a slab whose top is 0.01 m above y = 0; containers stand on it.
    EXPECT_EQ(raid.pieces[0].placement.center, glm::vec3(50, 0, 50));
    EXPECT_EQ(raid.pieces[0].placement.half_extents, glm::vec3(50, 0.01f, 50));
    EXPECT_EQ(raid.pieces[6].placement.center, glm::vec3(5, 0.45f, 5));
    EXPECT_EQ(raid.pieces[8].placement.half_extents, glm::vec3(2, 1.25f, 3));
    EXPECT_EQ(raid.pieces[4].box_kind, MapBoxKind::Kind11);
    EXPECT_EQ(raid.light.target, glm::vec3(50, 0, 50));
    const MapPlan bad = plan_map(bad_pieces_layout());
    ASSERT_FALSE(bad.skipped.empty());
    // The number in the message is the box's index in the layout, counted from 0, not its place
    // among the skipped ones. The size reads width, height, depth.
    EXPECT_EQ(bad.skipped[0], "map box 1 skipped: position (nan, 0, 1), size (2, 1, 4), angle 0");

    // The playground course: 80 solid boxes and one zone, in the course's order.
    const MapLayout course = MapLayout::playground();
    const MapPlan playground = plan_map(course);
    ASSERT_EQ(playground.pieces.size(), 81u);
    for (std::size_t i = 0; i < 80; ++i) {
        // Piece i matches box i only because the playground has no ground piece; in a raid plan
        // the boxes start at index 1.
        const BoxPlacement expected = place_box(course.boxes[i]);
        EXPECT_EQ(playground.pieces[i].placement.center, expected.center) << i;
        EXPECT_TRUE(playground.pieces[i].collides) << i;
    }
    EXPECT_EQ(playground.pieces[80].kind, PieceKind::ExtractionZone);
}

// The scene builder and the collision world are both the plan: every planned piece is one
// entity where the plan puts it, with a collider exactly when the plan says so, and the
// collision world holds the colliding pieces in plan order.
TEST(MapRender, TheSceneAndTheCollisionWorldFollowThePlan) {
    // Centre, rotation, the drawn mesh's half extents and the collider's (zero without one).
    using Key = std::array<float, 13>;
    // Flattens a piece into 13 floats: 3 for the centre, 4 for the rotation and 3 for each pair of
    // half extents. Arrays compare element by element, so both lists can be sorted and matched
    // without relying on the order in which the world returns entities.
    auto key = [](const BoxPlacement& p, glm::vec3 drawn, glm::vec3 collider) {
        return Key{p.center.x,   p.center.y,   p.center.z, p.rotation.x, p.rotation.y,
                   p.rotation.z, p.rotation.w, drawn.x,    drawn.y,      drawn.z,
                   collider.x,   collider.y,   collider.z};
    };
    // The layout without a size is the empty case: no planned pieces, no meshes and a collision
    // world of size 0.
    for (const MapLayout& layout :
         {MapLayout::playground(), small_raid_layout(), bad_pieces_layout(), no_size_layout()}) {
        const MapPlan plan = plan_map(layout);
        std::vector<Key> planned;
        std::vector<Box> colliding;
        for (const MapPiece& piece : plan.pieces) {
            const BoxPlacement& p = piece.placement;
            // The ground is drawn as a flat square; only its collider has a thickness.
            const glm::vec3 drawn = piece.kind == PieceKind::Ground
                                        ? glm::vec3(p.half_extents.x, 0, p.half_extents.z)
                                        : p.half_extents;
            planned.push_back(key(p, drawn, piece.collides ? p.half_extents : glm::vec3(0)));
            if (piece.collides) {
                colliding.push_back({p.center, p.rotation, p.half_extents});
            }
        }

        Built built(layout);
        auto& w = built.app.world();
        std::vector<Key> spawned;
        for (auto [e, mesh, transform] : w.view<Mesh3d, Transform>()) {
            // The drawn half extents are measured from the mesh itself, as the largest absolute
            // coordinate on each axis. That works because the meshes are centred on their own
            // origin; the flat ground gives y = 0.
            glm::vec3 drawn(0);
            for (const glm::vec3& v : w.resource<Assets<Mesh>>()->get(mesh.mesh)->positions) {
                drawn = glm::max(drawn, glm::abs(v));
            }
            // Null when the piece has no collider. It then counts as zero extents, the same value
            // the planned key uses, so a collider too many or too few makes the keys differ.
            const BoxCollider* collider = w.get<BoxCollider>(e);
            spawned.push_back(key({transform.translation, transform.rotation}, drawn,
                                  collider != nullptr ? collider->half_extents : glm::vec3(0)));
        }
        std::sort(planned.begin(), planned.end());
        std::sort(spawned.begin(), spawned.end());
        // Compared without tolerance: the builder must pass on the plan's floats unchanged. A
        // missing, extra or doubled entity fails here too.
        EXPECT_EQ(spawned, planned);

        const CollisionWorld world = collision_world_of(layout);
        // Stops before the loop, which indexes both lists by the same i. Neither is sorted, since
        // slot i must hold the i-th colliding piece of the plan.
        ASSERT_EQ(world.size(), colliding.size());
        for (std::uint32_t i = 0; i < world.size(); ++i) {
            const auto b = world.box({.index = i});
            ASSERT_TRUE(b) << "slot " << i;
            EXPECT_EQ(b->center, colliding[i].center) << i;
            EXPECT_EQ(b->half_extents, colliding[i].half_extents) << i;
            EXPECT_EQ(b->rotation, colliding[i].rotation) << i;
        }
    }
}

TEST(MapRender, GridTextureAndFaceCoordinates) {
    const Image grid = grid_texture();
    ASSERT_EQ(grid.width, 128u);
    ASSERT_EQ(grid.pixels.size(), 128u * 128u * 4u);
    // Face coordinates go past 1, for example 1.5 below, so the image has to tile instead of
    // clamping at its edge.
    EXPECT_EQ(grid.sampler.address, AddressMode::Repeat);
    // Returns the first of a pixel's four bytes. Row 10, column 1 starts at byte (10 * 128 + 1) *
    // 4 = 5124.
    auto pixel = [&grid](int r, int c) {
        return grid.pixels[static_cast<std::size_t>(r * 128 + c) * 4];
    };
    struct Case {
        int row, col;
        std::uint8_t value;
    };
    // The image is 2 by 2 cells of 64 pixels. Lines of value 150 run along the start of each cell
    // and are at least two pixels thick, as rows 0 and 65 and columns 1 and 64 show. Inside, the
    // cells on the diagonal are 255 and the other two 205.
    for (const Case& c : std::vector<Case>{{0, 10, 150},
                                           {10, 1, 150},
                                           {65, 10, 150},
                                           {10, 64, 150},
                                           {10, 10, 255},
                                           {100, 100, 255},
                                           {10, 100, 205},
                                           {100, 10, 205}}) {
        EXPECT_EQ(pixel(c.row, c.col), c.value) << c.row << "," << c.col;
    }
    // The fourth byte of the first pixel is its alpha, opaque even on a line.
    EXPECT_EQ(grid.pixels[3], 255);

    // The normal picks which two coordinates are used, each halved because one repeat covers 2 m:
    // an x face takes (z, y), so (3, 2) gives (1.5, 1); a y face takes (x, z) and a z face (x, y).
    EXPECT_EQ(face_uv({1, 2, 3}, {1, 0, 0}), glm::vec2(1.5f, 1.0f));
    EXPECT_EQ(face_uv({1, 2, 3}, {0, -1, 0}), glm::vec2(0.5f, 1.5f));
    EXPECT_EQ(face_uv({1, 2, 3}, {0, 0, 1}), glm::vec2(0.5f, 1.0f));

    // A 4 m face spans two repeats.
    const Mesh mesh = box_mesh_with_face_uvs({4, 1, 1});
    // The start values lie far outside the range, so the first matching vertex replaces both. If
    // no vertex faced +z, the difference would be hugely negative and the check would fail.
    float lo = 1e9f;
    float hi = -1e9f;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        if (mesh.normals[i].z > 0.5f) {
            lo = std::min(lo, mesh.uvs[i].x);
            hi = std::max(hi, mesh.uvs[i].x);
        }
    }
    EXPECT_FLOAT_EQ(hi - lo, 2.0f);
}
