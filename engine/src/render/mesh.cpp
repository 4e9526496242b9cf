#include "engine/render/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::render {

namespace {

struct FaceAxes {
    glm::vec3 normal;
    glm::vec3 u;
    glm::vec3 v;  // u x v = normal, so corners listed -u-v, +u-v, +u+v, -u+v wind outward
};
constexpr FaceAxes cuboid_faces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};
constexpr glm::vec2 corner_signs[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

}  // namespace

Mesh Mesh::cuboid_with_uvs(glm::vec3 half_extents, const std::array<glm::vec2, 24>& uvs) {
    Mesh m;
    for (int f = 0; f < 6; ++f) {
        const FaceAxes& face = cuboid_faces[f];
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        for (int c = 0; c < 4; ++c) {
            const glm::vec3 corner =
                face.normal + corner_signs[c].x * face.u + corner_signs[c].y * face.v;
            m.positions.push_back(corner * half_extents);
            m.normals.push_back(face.normal);
            m.uvs.push_back(uvs[static_cast<std::size_t>(f) * 4 + static_cast<std::size_t>(c)]);
        }
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

Mesh Mesh::cuboid(glm::vec3 half_extents) {
    std::array<glm::vec2, 24> uvs{};
    for (std::size_t f = 0; f < 6; ++f) {
        uvs[f * 4 + 0] = {0, 1};
        uvs[f * 4 + 1] = {1, 1};
        uvs[f * 4 + 2] = {1, 0};
        uvs[f * 4 + 3] = {0, 0};
    }
    return cuboid_with_uvs(half_extents, uvs);
}

Mesh Mesh::plane(float size) {
    const float h = size * 0.5f;
    Mesh m;
    m.positions = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
    m.normals.assign(4, glm::vec3(0, 1, 0));
    m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

namespace {

Mesh capsule_surface(float radius, float half_length, int rings, int segments) {
    Mesh m;
    // Latitude rows from the top pole to the bottom pole; the upper hemisphere is lifted by
    // half_length and the lower one dropped, which stretches the equator into the cylinder.
    const int rows = 2 * rings + 1;
    for (int row = 0; row <= rows; ++row) {
        const bool upper = row <= rings;
        const int k = upper ? row : row - 1;
        const float phi =
            std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(2 * rings);
        const float y_offset = upper ? half_length : -half_length;
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) /
                                static_cast<float>(segments);
            const glm::vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi),
                              std::sin(phi) * std::sin(theta)};
            m.positions.push_back(n * radius + glm::vec3(0, y_offset, 0));
            m.normals.push_back(n);
            m.uvs.emplace_back(static_cast<float>(s) / static_cast<float>(segments),
                               static_cast<float>(row) / static_cast<float>(rows));
        }
    }
    const auto stride = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t row = 0; row < static_cast<std::uint32_t>(rows); ++row) {
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
            const std::uint32_t a = row * stride + s;
            const std::uint32_t b = a + stride;
            // The poles' rows would hold one zero-area triangle per quad.
            if (row > 0) {
                m.indices.insert(m.indices.end(), {a, a + 1, b});
            }
            if (row + 1 < static_cast<std::uint32_t>(rows)) {
                m.indices.insert(m.indices.end(), {a + 1, b + 1, b});
            }
        }
    }
    return m;
}

// How far a capsule's facets stray inside its round surface: deepest in the middle of a cap's
// facet, half a step from its vertices around the axis and half a step along the meridian.
float capsule_error(float radius, int rings, int segments) {
    const float pi = std::numbers::pi_v<float>;
    const float around = pi / static_cast<float>(segments);
    const float along = pi / (4.0f * static_cast<float>(rings));
    return std::abs(radius) * (1.0f - std::cos(around) * std::cos(along));
}

}  // namespace

Mesh Mesh::capsule(float radius, float half_length, int rings, int segments) {
    rings = std::max(rings, 1);
    segments = std::max(segments, 3);
    Mesh m = capsule_surface(radius, half_length, rings, segments);
    // Three quarters, a half, three eighths and a quarter of the detail, while still a solid.
    int last_segments = segments;
    for (const int eighths : {6, 4, 3, 2}) {
        const int r = std::max(rings * eighths / 8, 1);
        const int s = std::max(segments * eighths / 8, 4);
        if (s >= last_segments) {
            continue;
        }
        last_segments = s;
        m.coarser.push_back(
            Coarser{capsule_error(radius, r, s), capsule_surface(radius, half_length, r, s)});
    }
    return m;
}

}  // namespace engine::render
