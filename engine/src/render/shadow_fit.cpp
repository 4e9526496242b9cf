#include "shadow_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "scene_plan.hpp"

namespace engine::render {

namespace {

struct Sphere {
    float forward = 0.0f;  // centre along the view axis, metres from the eye
    float radius = 0.0f;
};

// The smallest sphere around the points of a cone (apex at the eye, half angle theta over its
// corners) no farther than d from the eye. Its centre lies on the axis; the farthest points
// are the eye and the rim where the cone meets the distance.
Sphere perspective_sphere(float tan_half_diagonal, float d) {
    const float theta = std::atan(tan_half_diagonal);
    const float cos_t = std::cos(theta);
    if (cos_t * cos_t >= 0.5f) {
        const float c = d / (2.0f * cos_t);
        return {c, c};
    }
    return {d * cos_t, d * std::sin(theta)};
}

// An orthographic view within the distance is a box: the sphere through its corners.
Sphere orthographic_sphere(const glm::mat4& projection, float d) {
    const glm::mat4 inverse = glm::inverse(projection);
    const glm::vec3 lo = glm::vec3(inverse * glm::vec4(-1, -1, -1, 1));
    const glm::vec3 hi = glm::vec3(inverse * glm::vec4(1, 1, 1, 1));
    const float near = std::max(-lo.z, 0.0f);
    const float far = std::clamp(-hi.z, near, near + d);
    const float half_w = std::abs(hi.x - lo.x) * 0.5f;
    const float half_h = std::abs(hi.y - lo.y) * 0.5f;
    const float half_depth = (far - near) * 0.5f;
    return {near + half_depth,
            std::sqrt(half_w * half_w + half_h * half_h + half_depth * half_depth)};
}

// Andrew's monotone chain: the convex hull, counter-clockwise, without collinear points.
std::vector<glm::vec2> convex_hull(std::vector<glm::vec2> points) {
    std::sort(points.begin(), points.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto cross = [](glm::vec2 o, glm::vec2 a, glm::vec2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<glm::vec2> hull(2 * points.size());
    std::size_t k = 0;
    for (const glm::vec2 p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0f) {
            --k;
        }
        hull[k++] = p;
    }
    const std::size_t lower = k + 1;
    for (std::size_t i = points.size() - 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) {
            --k;
        }
        hull[k++] = points[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

}  // namespace

bool ShadowOutline::contains(glm::vec2 point) const {
    for (std::size_t i = 0; i < count; ++i) {
        if (edges[i].x * point.x + edges[i].y * point.y + edges[i].z < 0.0f) {
            return false;
        }
    }
    return true;
}

bool ShadowOutline::touches(glm::vec2 lo, glm::vec2 hi) const {
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3& e = edges[i];
        // The rectangle's corner farthest inside this edge.
        const float x = e.x >= 0.0f ? hi.x : lo.x;
        const float y = e.y >= 0.0f ? hi.y : lo.y;
        if (e.x * x + e.y * y + e.z < 0.0f) {
            return false;
        }
    }
    return true;
}

std::optional<ShadowOutline> shadow_outline(const glm::mat4& camera_world,
                                            const glm::mat4& projection,
                                            const glm::mat4& map_view_projection, float distance,
                                            float margin) {
    if (!is_finite(camera_world) || !is_finite(projection) || !is_finite(map_view_projection) ||
        !(distance > 0.0f) || !std::isfinite(distance) || !(margin >= 0.0f) ||
        !std::isfinite(margin)) {
        return std::nullopt;
    }
    const glm::mat4 inverse_projection = glm::inverse(projection);
    const auto unproject = [&](float x, float y, float z) {
        const glm::vec4 p = inverse_projection * glm::vec4(x, y, z, 1.0f);
        return glm::vec3(p) / p.w;
    };
    // What the camera sees out to the distance, in its own frame: the pyramid from the eye
    // through the near plane's corners to the distance for a perspective camera, the box for
    // an orthographic one.
    std::vector<glm::vec3> seen;
    const bool perspective = projection[2][3] != 0.0f;
    if (perspective) {
        seen.emplace_back(0.0f);
    }
    for (const float x : {-1.0f, 1.0f}) {
        for (const float y : {-1.0f, 1.0f}) {
            const glm::vec3 near = unproject(x, y, -1.0f);
            if (perspective) {
                if (!(near.z < 0.0f)) {
                    return std::nullopt;
                }
                seen.push_back(near * (distance / -near.z));
            } else {
                const glm::vec3 far = unproject(x, y, 1.0f);
                const float depth = glm::length(far - near);
                seen.push_back(near);
                seen.push_back(near + (far - near) * std::min(1.0f, distance / depth));
            }
        }
    }
    std::vector<glm::vec2> in_map;
    for (const glm::vec3& p : seen) {
        // The map's projection is orthographic: w stays 1.
        const glm::vec2 q = glm::vec2(map_view_projection * (camera_world * glm::vec4(p, 1.0f)));
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
            return std::nullopt;
        }
        in_map.push_back(q);
    }
    const std::vector<glm::vec2> hull = convex_hull(std::move(in_map));
    if (hull.size() < 3 || hull.size() > ShadowOutline::max_edges) {
        return std::nullopt;
    }
    ShadowOutline outline;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const glm::vec2 along = hull[(i + 1) % hull.size()] - hull[i];
        const float length = glm::length(along);
        if (!(length > 1e-12f)) {
            return std::nullopt;
        }
        // Inside lies to the left of a counter-clockwise edge.
        const glm::vec2 normal = glm::vec2(-along.y, along.x) / length;
        outline.edges[i] = glm::vec3(normal, margin - glm::dot(normal, hull[i]));
    }
    outline.count = hull.size();
    return outline;
}

std::optional<ShadowFrustum> fit_shadow_frustum(const glm::mat4& camera_world,
                                                const glm::mat4& projection, glm::vec3 toward_light,
                                                const ShadowSettings& settings) {
    const glm::vec3 eye = glm::vec3(camera_world[3]);
    const float back_length = glm::length(glm::vec3(camera_world[2]));
    const float light_length = glm::length(toward_light);
    if (!is_finite(camera_world) || !is_finite(projection) || !(back_length > 1e-12f) ||
        !(light_length > 1e-12f) || !std::isfinite(light_length) || settings.resolution == 0 ||
        !(settings.distance > 0.0f)) {
        return std::nullopt;
    }
    const glm::vec3 forward = -glm::vec3(camera_world[2]) / back_length;
    const glm::vec3 light = toward_light / light_length;

    Sphere sphere;
    const bool perspective = projection[2][3] != 0.0f;
    if (perspective) {
        const float tan_half_h = 1.0f / projection[1][1];
        const float tan_half_w = 1.0f / projection[0][0];
        sphere = perspective_sphere(std::sqrt(tan_half_h * tan_half_h + tan_half_w * tan_half_w),
                                    settings.distance);
    } else {
        sphere = orthographic_sphere(projection, settings.distance);
    }
    // Padded by two texels for the snapping below, then rounded up to whole metres: the field
    // of view eases while sprinting, and a radius that followed it every frame would rescale
    // the map and make shadow edges shimmer.
    const float resolution = static_cast<float>(settings.resolution);
    const float radius = std::ceil(sphere.radius * (1.0f + 4.0f / resolution));
    if (!std::isfinite(radius) || radius > max_world_coordinate) {
        return std::nullopt;
    }
    const glm::vec3 center = eye + forward * sphere.forward;

    const glm::vec3 up = std::abs(light.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::mat4 light_view = glm::lookAt(glm::vec3(0.0f), -light, up);
    const float texel = 2.0f * radius / resolution;
    glm::vec3 c = glm::vec3(light_view * glm::vec4(center, 1.0f));
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    // The light looks down -z: points nearer the light have larger z.
    const glm::mat4 light_projection =
        glm::ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius,
                   -(c.z + radius + settings.caster_reach), -(c.z - radius));
    return ShadowFrustum{light_projection * light_view, center, radius, texel};
}

}  // namespace engine::render
