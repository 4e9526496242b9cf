// Internal: turning a Mesh into the vertex and index arrays the GPU draws. Meshes may be
// built from server data (box sizes), so anything malformed is repaired or left out here:
// triangles with an index out of range or a corner that is not finite are dropped, missing
// or broken normals and texture coordinates get neutral values, a trailing partial triangle
// is ignored.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/mesh.hpp"
#include "scene_plan.hpp"

namespace engine::render {

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;  // whole triangles only
    Aabb bounds;                         // of the vertices the triangles use
};

[[nodiscard]] MeshData build_mesh_data(const Mesh& mesh);

}  // namespace engine::render
