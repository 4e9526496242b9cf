// CPU-side rendering pieces: meshes, releasing assets, image files, the tone map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/draw/assets.hpp"
#include "engine/draw/color.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/tonemap.hpp"

using namespace engine::draw;
using namespace engine::render;

// Six faces with four corners each give 24 positions, because a corner shared by three faces needs
// a separate normal for each; two triangles a face give 36 indices. Both sizes are asserted
// because the loop reads the arrays by index.
TEST(Mesh, CuboidFacesPointOutwardAndWindCounterClockwise) {
    const Mesh m = Mesh::cuboid({1.0f, 2.0f, 3.0f});
    ASSERT_EQ(m.positions.size(), 24u);
    ASSERT_EQ(m.indices.size(), 36u);
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const glm::vec3 a = m.positions[m.indices[t]];
        const glm::vec3 b = m.positions[m.indices[t + 1]];
        const glm::vec3 c = m.positions[m.indices[t + 2]];
        const glm::vec3 n = m.normals[m.indices[t]];
        // The cross product points to the side from which a, b, c run counter-clockwise, so a
        // positive dot ties the winding to the stored normal.
        EXPECT_GT(glm::dot(glm::cross(b - a, c - a), n), 0.0f) << "triangle " << t / 3;
        // With the box centred on the origin this is the face's distance along its normal, 2 for
        // the top. A normal flipped together with its winding would pass the check above and fail
        // here.
        EXPECT_GT(glm::dot(a, n), 0.0f) << "face lies on the outward side";
    }
}

TEST(Mesh, CapsulesAndTheirCoarserVersionsFaceOutwardWithinTheirError) {
    constexpr float radius = 0.5f;
    constexpr float half_length = 0.4f;
    const Mesh capsule = Mesh::capsule(radius, half_length);
    ASSERT_FALSE(capsule.coarser.empty());
    // The mesh itself strays least; every coarser version strays more with fewer triangles.
    std::vector<std::pair<const Mesh*, float>> versions{{&capsule, 0.0f}};
    // Each version is measured against the one before it, the first against the capsule at error
    // 0. The stored pointers stay valid because the capsule is const and outlives the list.
    for (const Mesh::Coarser& c : capsule.coarser) {
        EXPECT_GT(c.error, versions.back().second);
        EXPECT_LT(c.mesh.indices.size(), versions.back().first->indices.size());
        EXPECT_TRUE(c.mesh.coarser.empty());
        versions.emplace_back(&c.mesh, c.error);
    }
    EXPECT_LT(versions.back().second, radius * 0.5f);
    for (const auto& [mesh, error] : versions) {
        ASSERT_EQ(mesh->indices.size() % 3, 0u);
        for (std::size_t t = 0; t < mesh->indices.size(); t += 3) {
            const glm::vec3 a = mesh->positions[mesh->indices[t]];
            const glm::vec3 b = mesh->positions[mesh->indices[t + 1]];
            const glm::vec3 c = mesh->positions[mesh->indices[t + 2]];
            // The capsule is convex around the origin, so the sum of a triangle's corners points
            // outward and can stand in for its normal in the check below.
            const glm::vec3 cross = glm::cross(b - a, c - a);
            // Outward and never of zero area; the middle of each facet of a coarser version
            // lies no deeper inside the round surface than its error claims.
            EXPECT_GT(glm::dot(cross, a + b + c), 1e-6f) << "triangle " << t / 3;
            const glm::vec3 middle = (a + b + c) / 3.0f;
            // The nearest point on the capsule's core segment: a middle at y 0.6 is measured from
            // y 0.4, one at y 0.2 from its own height. If it lies 0.45 from there, the facet is
            // 0.05 deep.
            const glm::vec3 axis{0.0f, std::clamp(middle.y, -half_length, half_length), 0.0f};
            // The full mesh's 0 is a baseline for the comparisons, not a bound: its flat facets
            // dip below the round surface too.
            if (error > 0.0f) {
                EXPECT_LE(radius - glm::length(middle - axis), error + 1e-5f)
                    << "triangle " << t / 3 << " of the version with error " << error;
            }
        }
    }
}

TEST(AssetRelease, WhileReferencedAssetsGoWhenNoEntityRefersToThem) {
    engine::app::App app;
    app.add_plugin(RenderPlugin{});
    auto& w = app.world();
    constexpr engine::app::Nanos frame = 16'666'666;
    // This update runs before anything is added, so the sweeps that matter below start with the
    // next one.
    app.update(0);
    auto& meshes = *w.resource_mut<Assets<Mesh>>();
    auto& materials = *w.resource_mut<Assets<StandardMaterial>>();
    auto& images = *w.resource_mut<Assets<Image>>();
    constexpr auto temporary = AssetLifetime::WhileReferenced;
    const auto owned = meshes.add(Mesh::plane(1.0f));
    const auto texture = images.add(Image{}, temporary);
    // The texture is held through a chain: the entity refers to the material and the material to
    // the texture. No entity names the image itself.
    const auto material = materials.add(StandardMaterial{.base_color_texture = texture}, temporary);
    const auto mesh = meshes.add(Mesh::plane(1.0f), temporary);
    const auto unused = meshes.add(Mesh::plane(1.0f), temporary);
    const auto box = w.spawn_with(Mesh3d{mesh}, MeshMaterial3d{material});

    app.update(frame);
    EXPECT_NE(meshes.get(unused), nullptr) << "spared by the first sweep after its add";
    app.update(frame);
    EXPECT_EQ(meshes.get(unused), nullptr);
    EXPECT_NE(meshes.get(mesh), nullptr);
    EXPECT_NE(materials.get(material), nullptr);
    EXPECT_NE(images.get(texture), nullptr) << "held by a material in use";

    // The unused mesh is gone by now and the rest is in use, so the next sweep must leave the
    // change tick as it is.
    const auto untouched = w.resource_changed_tick<Assets<Mesh>>();
    app.update(frame);
    EXPECT_EQ(w.resource_changed_tick<Assets<Mesh>>(), untouched) << "nothing to release";

    w.despawn(box);
    // One update is enough here, since these assets were spared as new ones long before. For the
    // texture to go too, images must be judged by the materials that remain after the release.
    app.update(frame);
    EXPECT_EQ(meshes.get(mesh), nullptr);
    EXPECT_EQ(materials.get(material), nullptr);
    EXPECT_EQ(images.get(texture), nullptr) << "its material went in the same sweep";
    EXPECT_NE(meshes.get(owned), nullptr) << "owned by its caller";
}

TEST(Screenshot, SavesByExtensionAndReportsFailures) {
    // This process's own: test programs run side by side, from this checkout or another.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("harrowfen_render_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Four bytes for each pixel of a picture 3 wide and 2 high, 24 in all.
    const std::vector<std::uint8_t> pixels(std::size_t{4} * 3 * 2, 200);
    // The upper-case name checks that the extension is matched whatever its case.
    for (const char* name : {"a.png", "a.jpg", "a.JPEG", "a.bmp", "a.tga"}) {
        const auto path = (dir / name).string();
        EXPECT_EQ(save_image_file(path, 3, 2, pixels), "") << name;
        EXPECT_GT(std::filesystem::file_size(path), 0u) << name;
    }
    EXPECT_NE(save_image_file((dir / "a.gif").string(), 3, 2, pixels), "");
    EXPECT_NE(save_image_file((dir / "missing" / "a.png").string(), 3, 2, pixels), "");
    std::filesystem::remove_all(dir);
}

TEST(ToneMap, InverseGivesBackTheDisplayColour) {
    // The values stop short of 1 because a scene value of 100 already maps to 1, where the curve
    // is too flat to give its input back.
    for (float v : {0.0f, 0.01f, 0.0946f, 0.3f, 0.7f, 0.95f}) {
        const glm::vec3 display(v);
        EXPECT_NEAR(tone_map(inverse_tone_map(display)).x, v, 1e-4f) << v;
    }
    // The round trip would also hold if both functions returned their input, so this rules that
    // out.
    EXPECT_LT(tone_map(glm::vec3(0.5f)).x, 0.7f) << "a filmic curve, not the identity";
    EXPECT_FLOAT_EQ(tone_map(glm::vec3(100.0f)).x, 1.0f);
}
