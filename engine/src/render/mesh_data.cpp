/*
 * Copies a mesh into interleaved vertices one for one, then filters its triangles against the
 * source positions. No vertex is removed, so kept indices need no renumbering, and a vertex with a
 * broken position just goes unreferenced.
 */
#include "mesh_data.hpp"

#include <limits>

#include "engine/scene/finite.hpp"

namespace engine::render {

using scene::finite;

MeshData build_mesh_data(const Mesh& mesh) {
    MeshData out;
    const std::size_t count = mesh.positions.size();
    out.vertices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        Vertex& v = out.vertices[i];
        v.position = mesh.positions[i];
        v.normal = i < mesh.normals.size() && finite(mesh.normals[i]) ? mesh.normals[i]
                                                                      : glm::vec3(0, 1, 0);
        const glm::vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : glm::vec2(0.0f);
        v.uv = finite(uv) ? uv : glm::vec2(0.0f);
    }
    // Inverted bounds, so the first kept corner sets both ends.
    constexpr float inf = std::numeric_limits<float>::infinity();
    out.bounds = Aabb{glm::vec3(inf), glm::vec3(-inf)};
    // Integer division drops the remainder: 8 indices give 8 / 3 * 3 = 6.
    const std::size_t whole = mesh.indices.size() / 3 * 3;
    out.indices.reserve(whole);
    for (std::size_t t = 0; t < whole; t += 3) {
        const std::uint32_t a = mesh.indices[t];
        const std::uint32_t b = mesh.indices[t + 1];
        const std::uint32_t c = mesh.indices[t + 2];
        // The range tests come first, so short-circuiting prevents an out-of-range position read.
        if (a >= count || b >= count || c >= count || !finite(mesh.positions[a]) ||
            !finite(mesh.positions[b]) || !finite(mesh.positions[c])) {
            continue;
        }
        for (const std::uint32_t i : {a, b, c}) {
            out.indices.push_back(i);
            out.bounds.min = glm::min(out.bounds.min, mesh.positions[i]);
            out.bounds.max = glm::max(out.bounds.max, mesh.positions[i]);
        }
    }
    // Without a kept triangle the infinities would remain in the bounds.
    if (out.indices.empty()) {
        out.bounds = Aabb{};
    }
    return out;
}

}  // namespace engine::render
