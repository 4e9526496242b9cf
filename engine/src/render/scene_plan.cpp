/*
 * Decides what each pass draws, in which order and grouping, without touching the GPU. Bounds are
 * moved to world space, tested against planes taken from a view-projection matrix, and sorted into
 * a list of indices. That list is then grouped into batches by keys, which the caller first
 * completes with the mesh level detail_level picks. The functions share no state and hand results
 * back through return values or the caller's vectors. Odd input such as NaN is turned into a
 * usable value or a plain refusal.
 */
#include "scene_plan.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/finite.hpp"

namespace engine::render {

using scene::finite_or;

bool is_finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) {
                return false;
            }
        }
    }
    return true;
}

// The comparisons are negated so that a NaN, which fails each of them, refuses the box. An
// inverted box, with min above max, is refused as well.
bool is_drawable(const Aabb& box) {
    for (int i = 0; i < 3; ++i) {
        if (!(box.min[i] <= box.max[i]) || !(box.min[i] >= -max_world_coordinate) ||
            !(box.max[i] <= max_world_coordinate)) {
            return false;
        }
    }
    return true;
}

// Encloses the transformed box by moving its centre and adding up the absolute extents of its
// axes. A half size of 1 turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 in x. w is
// dropped, so m must be affine.
Aabb transform_aabb(const Aabb& box, const glm::mat4& m) {
    const glm::vec3 center = box.center();
    const glm::vec3 half = (box.max - box.min) * 0.5f;
    const glm::vec3 world_center = glm::vec3(m * glm::vec4(center, 1.0f));
    glm::vec3 world_half{0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        world_half += glm::abs(glm::vec3(m[axis])) * half[axis];
    }
    return Aabb{world_center - world_half, world_center + world_half};
}

// Never divides, so a flattened model gives no infinities. Lengths are not kept: scale (2, 1, 1)
// gives (1, 2, 2), twice the inverse transpose, so normals need normalizing afterwards.
glm::mat3 normal_matrix(const glm::mat4& model) {
    const glm::mat3 m(model);
    const glm::mat3 cofactor(glm::cross(m[1], m[2]), glm::cross(m[2], m[0]),
                             glm::cross(m[0], m[1]));
    // The cofactor is the inverse transpose times the determinant; a mirroring matrix has a
    // negative one, which would turn normals inward.
    return glm::determinant(m) < 0.0f ? -cofactor : cofactor;
}

// Flipping one axis makes the determinant negative, flipping two is a rotation and does not.
bool is_mirroring(const glm::mat4& model) {
    return glm::determinant(glm::mat3(model)) < 0.0f;
}

// A point is inside when -w <= x, y, z <= w, so each plane is the w row plus or minus another. glm
// indexes the column first, hence the gathered rows. The planes are not normalized: only the sign
// of a distance is usable.
Frustum frustum_from(const glm::mat4& vp) {
    const glm::vec4 row0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]);
    const glm::vec4 row1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
    const glm::vec4 row2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]);
    const glm::vec4 row3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
    return Frustum{{row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2}};
}

// Errs toward true: a box near a frustum corner can be outside without lying wholly behind one
// plane.
bool intersects(const Frustum& frustum, const Aabb& box) {
    for (const glm::vec4& p : frustum.planes) {
        // The corner farthest along the plane's normal.
        const glm::vec3 corner{p.x >= 0.0f ? box.max.x : box.min.x,
                               p.y >= 0.0f ? box.max.y : box.min.y,
                               p.z >= 0.0f ? box.max.z : box.min.z};
        if (glm::dot(glm::vec3(p), corner) + p.w < 0.0f) {
            return false;
        }
    }
    return true;
}

glm::mat4 projection_matrix(const Projection& projection, float aspect) {
    aspect = finite_or(aspect, 1.0f);
    // Zero, negative and tiny aspects become 1, so a collapsed viewport still gives a valid
    // matrix.
    aspect = aspect > 1e-4f ? std::min(aspect, 1e4f) : 1.0f;
    if (const auto* p = std::get_if<PerspectiveProjection>(&projection)) {
        constexpr float min_fov = 1e-3f;
        const float fov = std::clamp(finite_or(p->fov_y, PerspectiveProjection{}.fov_y), min_fov,
                                     std::numbers::pi_v<float> - min_fov);
        float near = finite_or(p->near, PerspectiveProjection{}.near);
        near = std::clamp(near, 1e-4f, max_world_coordinate);
        float far = finite_or(p->far, PerspectiveProjection{}.far);
        // near is settled first because it is far's lower bound: a near of 0.1 forces far to at
        // least 0.1001, so the depth range is never empty.
        far = std::clamp(far, near * 1.001f, 2.0f * max_world_coordinate);
        return glm::perspective(fov, aspect, near, far);
    }
    const auto& o = std::get<OrthographicProjection>(projection);
    float height = std::abs(finite_or(o.height, OrthographicProjection{}.height));
    height = std::clamp(height, 1e-4f, 2.0f * max_world_coordinate);
    const float near = std::clamp(finite_or(o.near, OrthographicProjection{}.near),
                                  -2.0f * max_world_coordinate, 2.0f * max_world_coordinate);
    float far = finite_or(o.far, OrthographicProjection{}.far);
    far = std::clamp(far, near + 1e-3f, 4.0f * max_world_coordinate);
    const float half_h = height * 0.5f;
    return glm::ortho(-half_h * aspect, half_h * aspect, -half_h, half_h, near, far);
}

// Opaque items come first, nearest first, so that the depth test can reject what they hide;
// blended ones follow, farthest first.
void plan_draws(std::span<const DrawKey> items, RenderLayers camera_layers, const Frustum& frustum,
                glm::vec3 eye, std::vector<std::uint32_t>& order) {
    order.clear();
    std::size_t opaque = 0;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        const DrawKey& item = items[i];
        if (!item.layers.intersects(camera_layers) || !intersects(frustum, item.bounds)) {
            continue;
        }
        order.push_back(i);
        if (!item.blended) {
            // Keeps the opaque indices in front: A, B with B blended becomes A, C, B when opaque C
            // arrives. This may shuffle the blended ones, which are sorted below.
            std::swap(order.back(), order[opaque]);
            ++opaque;
        }
    }
    // Measures to the box's farthest corner, so a large surface around the eye, such as a floor,
    // is drawn after the small things on it.
    const auto farthest2 = [&](std::uint32_t i) {
        const Aabb& b = items[i].bounds;
        const glm::vec3 d = glm::max(glm::abs(b.min - eye), glm::abs(b.max - eye));
        return glm::dot(d, d);
    };
    const auto center2 = [&](std::uint32_t i) {
        const glm::vec3 d = items[i].bounds.center() - eye;
        return glm::dot(d, d);
    };
    const auto split = order.begin() + static_cast<std::ptrdiff_t>(opaque);
    // Both orders break ties by index, so equal distances never flicker between frames.
    std::sort(order.begin(), split, [&](std::uint32_t a, std::uint32_t b) {
        const float da = farthest2(a);
        const float db = farthest2(b);
        return da != db ? da < db : a < b;
    });
    std::sort(split, order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const float da = center2(a);
        const float db = center2(b);
        return da != db ? da > db : a < b;
    });
}

// Returns the coarsest level whose error stays under half a pixel. At 540 pixels per metre and 10
// metres away the tolerance is 0.0093, so errors of 0.005 and 0.02 give level 1.
std::uint32_t detail_level(std::span<const float> errors, float scale, const Aabb& bounds,
                           const DetailView& view) {
    if (!(view.pixels_per_metre > 0.0f)) {
        return 0;
    }
    float tolerance = 0.5f / view.pixels_per_metre;  // metres one half pixel spans
    if (view.perspective) {
        // The box's nearest point decides. With the eye inside, the distance is 0 and only
        // view.unseen allows a coarser level.
        const glm::vec3 nearest = glm::clamp(view.eye, bounds.min, bounds.max);
        tolerance *= glm::length(nearest - view.eye);
    }
    tolerance = std::max(tolerance, view.unseen);
    std::uint32_t level = 0;
    // Written so that a NaN anywhere keeps the full mesh.
    while (level < errors.size() && errors[level] * scale < tolerance) {
        ++level;
    }
    return level;
}

namespace {

struct BatchKeyHash {
    std::size_t operator()(const BatchKey& k) const {
        std::uint64_t h = k.mesh * 0x9E3779B97F4A7C15ull;
        h ^= (k.material + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
        // The light mask moves up two bits to leave room for the flags: lights 5 with mirrored
        // gives 5 * 4 + 2 = 22.
        h ^= (static_cast<std::uint64_t>(k.lights) << 2 | (k.mirrored ? 2u : 0u) |
              (k.blended ? 1u : 0u)) +
             (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

// Opaque items join any earlier batch with their key; a blended one joins only its direct
// predecessor, so the back-to-front order survives.
void plan_batches(std::span<const std::uint32_t> order, std::span<const BatchKey> keys,
                  std::vector<std::uint32_t>& instances, std::vector<Batch>& batches) {
    batches.clear();
    instances.resize(order.size());
    // First pass: which batch each position of the order joins, and the batch sizes.
    std::vector<std::uint32_t> batch_of(order.size());
    std::unordered_map<BatchKey, std::uint32_t, BatchKeyHash> open;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const BatchKey& key = keys[order[i]];
        if (key.blended) {
            // Closes the opaque batches, so an opaque item after this one cannot join a batch
            // drawn before it.
            open.clear();
            if (i > 0 && keys[order[i - 1]] == key) {
                batch_of[i] = batch_of[i - 1];
            } else {
                batch_of[i] = static_cast<std::uint32_t>(batches.size());
                batches.push_back(Batch{});
            }
        } else {
            const auto [it, fresh] =
                open.try_emplace(key, static_cast<std::uint32_t>(batches.size()));
            if (fresh) {
                batches.push_back(Batch{});
            }
            batch_of[i] = it->second;
        }
        ++batches[batch_of[i]].count;
    }
    // Second pass: each batch's place in the instance list, then its members in order.
    std::uint32_t next = 0;
    // Counts of 2, 1 and 3 give starts of 0, 2 and 3. count goes back to 0 to serve as the write
    // position below, where it grows to its old value.
    for (Batch& b : batches) {
        b.first = next;
        next += b.count;
        b.count = 0;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        Batch& b = batches[batch_of[i]];
        instances[b.first + b.count] = order[i];
        ++b.count;
    }
}

std::uint32_t light_mask(std::span<const RenderLayers> lights, RenderLayers layers) {
    std::uint32_t mask = 0;
    // The mask has 32 bits, and shifting by 32 or more would be undefined.
    for (std::size_t i = 0; i < lights.size() && i < 32; ++i) {
        if (lights[i].intersects(layers)) {
            mask |= 1u << i;
        }
    }
    return mask;
}

}  // namespace engine::render
