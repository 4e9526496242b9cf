// Turning meshes into GPU arrays: well-formed meshes pass unchanged, malformed ones (as box
// sizes from a server can make them) are repaired or trimmed instead of reaching the GPU.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh_data.hpp"

using namespace engine::render;

TEST(MeshData, WellFormedMeshesPassUnchanged) {
    const Mesh box = Mesh::cuboid({1, 2, 3});
    const MeshData data = build_mesh_data(box);
    EXPECT_EQ(data.indices, box.indices);
    ASSERT_EQ(data.vertices.size(), box.positions.size());
    EXPECT_EQ(data.vertices[5].normal, box.normals[5]);
    EXPECT_EQ(data.vertices[5].uv, box.uvs[5]);
    EXPECT_EQ(data.bounds.min, glm::vec3(-1, -2, -3));
    EXPECT_EQ(data.bounds.max, glm::vec3(1, 2, 3));
}

TEST(MeshData, MalformedMeshesAreRepairedOrTrimmed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}, {5, 5, 5}};
    m.normals = {{0, 0, 1}, {nan, 0, 0}};  // too few, one broken
    m.uvs = {{0.5f, nan}};
    m.indices = {0, 1, 2,  // kept
                 0, 1, 3,  // a corner that is not a number
                 0, 1, 9,  // an index past the end
                 2, 1, 4,  // kept
                 4, 0};    // a partial triangle
    const MeshData data = build_mesh_data(m);
    EXPECT_EQ(data.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 4}));
    EXPECT_EQ(data.vertices[0].normal, glm::vec3(0, 0, 1));
    EXPECT_EQ(data.vertices[1].normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(data.vertices[4].normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(data.vertices[0].uv, glm::vec2(0.0f));
    EXPECT_EQ(data.bounds.max, glm::vec3(5, 5, 5));

    // Nothing drawable at all: no triangles, and bounds that are still finite.
    Mesh nothing;
    nothing.positions = {{nan, nan, nan}};
    nothing.indices = {0, 0, 0};
    const MeshData empty = build_mesh_data(nothing);
    EXPECT_TRUE(empty.indices.empty());
    EXPECT_TRUE(std::isfinite(empty.bounds.min.x));
    EXPECT_TRUE(build_mesh_data(Mesh::cuboid(glm::vec3(nan))).indices.empty());
}
