// Internal: planning the 3D scene on plain data, without GL: bounds and their sanity, view
// frustums and culling, render-layer filtering, the draw order, and camera projections.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/camera.hpp"

namespace engine::render {

// Geometry reaching further than this from the origin (metres) is not drawn, and a camera
// placed further away draws nothing: single floats have no useful precision left there, and
// products of such coordinates overflow in the shaders.
inline constexpr float max_world_coordinate = 1.0e7f;

struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    [[nodiscard]] glm::vec3 center() const { return (min + max) * 0.5f; }
};

[[nodiscard]] bool is_finite(const glm::mat4& m);
// Finite, not inverted and within max_world_coordinate on every axis.
[[nodiscard]] bool is_drawable(const Aabb& box);
// The axis-aligned box around the transformed box.
[[nodiscard]] Aabb transform_aabb(const Aabb& box, const glm::mat4& m);

// The matrix that carries normals through the model matrix: the cofactor matrix of its upper
// 3x3 (with the determinant's sign), which unlike the inverse transpose stays finite for
// singular matrices: a zero scale flattens a box into a plane and the plane keeps its normal.
// Its results need normalising.
[[nodiscard]] glm::mat3 normal_matrix(const glm::mat4& model);
// The matrix mirrors (negative determinant), which turns triangle winding around.
[[nodiscard]] bool is_mirroring(const glm::mat4& model);

// Six inward-facing planes (xyz normal, w offset) from a view-projection matrix.
struct Frustum {
    std::array<glm::vec4, 6> planes{};
};
[[nodiscard]] Frustum frustum_from(const glm::mat4& view_projection);
// False only when the box lies entirely outside one plane.
[[nodiscard]] bool intersects(const Frustum& frustum, const Aabb& box);

// The projection matrix with nonsensical values replaced: a field of view outside (0°, 180°),
// a near plane at or behind the eye, a far plane not beyond the near one, a zero height, an
// aspect ratio that is not positive, or any value that is not finite.
[[nodiscard]] glm::mat4 projection_matrix(const Projection& projection, float aspect);

// What the draw planner needs of one mesh entity.
struct DrawKey {
    RenderLayers layers;
    bool blended = false;
    Aabb bounds;  // world space
};

// Fills `order` with the indices of the items a camera draws: those sharing a layer with the
// camera and touching its frustum. Opaque items come first, ordered by the distance to the
// farthest corner of their bounds, so near things are drawn before what they hide and large
// receivers such as the ground, which hide little, after the things standing on them: hidden
// pixels then fail the depth test before they are shaded. Blended items follow, farthest
// centre first, so they composite correctly without writing depth.
void plan_draws(std::span<const DrawKey> items, RenderLayers camera_layers, const Frustum& frustum,
                glm::vec3 eye, std::vector<std::uint32_t>& order);

// How large things look to a view, for choosing how much of a mesh's detail to draw.
struct DetailView {
    glm::vec3 eye{0.0f};
    // Pixels (or shadow-map texels) a metre spans: at one metre from the eye in a perspective
    // view, everywhere in an orthographic one.
    float pixels_per_metre = 0.0f;
    bool perspective = true;
    // Errors up to this many metres never show in what the view draws (a shadow map texel).
    float unseen = 0.0f;
};

// Which version of a mesh to draw: 0 for the mesh itself, i for its i-th coarser one. That is
// the coarsest whose error (`errors`, finest first, in the mesh's units, times `scale` into
// the world) spans less than half a pixel at the point of `bounds` nearest the eye, or stays
// within `unseen`.
[[nodiscard]] std::uint32_t detail_level(std::span<const float> errors, float scale,
                                         const Aabb& bounds, const DetailView& view);

// What two draws must share to be drawn as instances of one draw call: the mesh, the material,
// the lights that light them, and the winding (a mirroring model matrix turns it around).
struct BatchKey {
    std::uint64_t mesh = 0;
    std::uint64_t material = 0;
    std::uint32_t lights = 0;
    bool mirrored = false;
    bool blended = false;
    bool operator==(const BatchKey&) const = default;
};

// A run of `count` entries of the instance list, starting at `first`, all sharing one key.
struct Batch {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// Turns a draw order (indices into `keys`) into instanced batches: `instances` receives the
// same indices regrouped so every batch is a contiguous run, `batches` the runs in drawing
// order. An opaque draw joins the earlier batch with its key, wherever that stands, since the
// depth test makes opaque order a matter of speed only; each batch stands where its first
// member stood and keeps its members in their order, so near things are still drawn first.
// A blended draw only joins the batch directly before it, and no opaque draw joins a batch
// from before a blended one: blended surfaces composite in exactly the planned order.
void plan_batches(std::span<const std::uint32_t> order, std::span<const BatchKey> keys,
                  std::vector<std::uint32_t>& instances, std::vector<Batch>& batches);

// At most this many directional lights are used in a frame.
inline constexpr std::size_t max_lights = 4;

// Bit i is set when light i lights an entity on `layers`.
[[nodiscard]] std::uint32_t light_mask(std::span<const RenderLayers> lights, RenderLayers layers);

}  // namespace engine::render
