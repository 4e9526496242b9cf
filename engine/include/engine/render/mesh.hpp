// Triangle meshes with per-vertex normals and texture coordinates, and the shapes the game
// builds: cuboids, planes and capsules.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/draw/assets.hpp"

namespace engine::render {

struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> indices;  // counter-clockwise triangles face outward

    // Coarser versions of the same shape, finest first. The renderer draws the coarsest whose
    // error looks smaller than half a pixel where the mesh stands (half a texel in the shadow
    // map), so far-off copies cost fewer triangles without looking any different. The shape
    // builders that approximate curves make them; a mesh without them is always drawn as is.
    struct Coarser;
    std::vector<Coarser> coarser;

    // A box centred on the origin with flat per-face normals; each face maps the whole
    // texture once.
    static Mesh cuboid(glm::vec3 half_extents);
    // The same box with caller-chosen texture coordinates: 4 per face, faces in the order
    // +x, -x, +y, -y, +z, -z, corners in the order the cuboid builder uses (see mesh.cpp).
    static Mesh cuboid_with_uvs(glm::vec3 half_extents, const std::array<glm::vec2, 24>& uvs);
    // A horizontal square facing +y.
    static Mesh plane(float size);
    // An upright capsule: a cylinder of the given half length with hemispherical caps, with
    // coarser versions of itself.
    static Mesh capsule(float radius, float half_length, int rings = 8, int segments = 16);
};

struct Mesh::Coarser {
    // The farthest the surface strays from the shape the full mesh stands for, in the mesh's
    // own units.
    float error = 0.0f;
    Mesh mesh;
};

struct Mesh3d {
    draw::Handle<Mesh> mesh;
};

}  // namespace engine::render
