// Exact narrow phase for one oriented box.
#include "geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <glm/geometric.hpp>

namespace engine::collision::detail {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Newton steps from below converge quadratically at ordinary contacts and at least linearly at
// grazing ones; this many always reach the touch tolerance on map-sized distances.
constexpr int max_newton_steps = 64;

struct Separation {
    double depth = infinity;  // how far the segment must move along normal to leave the box
    glm::dvec3 normal{0.0};
};

// Shortest way out for a segment that touches or crosses the box. The facets of the box swept
// along the segment have the box's face normals and the segment crossed with each box axis as
// normals, so the least overlap over those six axes is the exact shortest way out.
Separation segment_box_separation(glm::dvec3 a, glm::dvec3 e, glm::dvec3 half) {
    std::array<glm::dvec3, 6> axes{glm::dvec3{1.0, 0.0, 0.0}, glm::dvec3{0.0, 1.0, 0.0},
                                   glm::dvec3{0.0, 0.0, 1.0}};
    std::size_t count = 3;
    const double length = glm::length(e);
    if (length > 0.0) {
        const glm::dvec3 along = e / length;
        for (int i = 0; i < 3; ++i) {
            const glm::dvec3 c = glm::cross(along, axes[static_cast<std::size_t>(i)]);
            const double c_length = glm::length(c);
            if (c_length > 1e-9) {
                axes[count++] = c / c_length;
            }
        }
    }
    Separation best;
    for (std::size_t k = 0; k < count; ++k) {
        const glm::dvec3 axis = axes[k];
        const double box_radius =
            half.x * std::abs(axis.x) + half.y * std::abs(axis.y) + half.z * std::abs(axis.z);
        const double p0 = glm::dot(a, axis);
        const double p1 = glm::dot(a + e, axis);
        const double out_positive = box_radius - std::min(p0, p1);
        const double out_negative = std::max(p0, p1) + box_radius;
        if (out_positive < best.depth) {
            best = {out_positive, axis};
        }
        if (out_negative < best.depth) {
            best = {out_negative, -axis};
        }
    }
    return best;
}

// Direction from the box toward the segment at their closest points; for a segment touching
// or crossing the box, the shortest way out.
glm::dvec3 away_from_box(const SegmentBoxClosest& closest, glm::dvec3 a, glm::dvec3 e,
                         glm::dvec3 half) {
    if (closest.distance > touch_tolerance) {
        return (closest.on_segment - closest.on_box) / closest.distance;
    }
    return segment_box_separation(a, e, half).normal;
}

}  // namespace

glm::dvec3 OrientedBox::dir_to_local(glm::dvec3 v) const {
    return {glm::dot(v, axes[0]), glm::dot(v, axes[1]), glm::dot(v, axes[2])};
}

Aabb OrientedBox::bounds() const {
    glm::dvec3 extent{0.0};
    for (int row = 0; row < 3; ++row) {
        extent[row] = std::abs(axes[0][row]) * half.x + std::abs(axes[1][row]) * half.y +
                      std::abs(axes[2][row]) * half.z;
    }
    return {center - extent, center + extent};
}

std::optional<LocalRayHit> ray_box(glm::dvec3 origin, glm::dvec3 dir, glm::dvec3 half, double max_t,
                                   bool solid) {
    double t_enter = -infinity;
    double t_exit = infinity;
    int enter_axis = -1;
    int exit_axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (dir[i] == 0.0) {
            if (origin[i] < -half[i] || origin[i] > half[i]) {
                return std::nullopt;
            }
            continue;
        }
        // Division rather than a reciprocal: a denormal direction gives an infinite slab
        // distance, never 0 * infinity.
        double t0 = (-half[i] - origin[i]) / dir[i];
        double t1 = (half[i] - origin[i]) / dir[i];
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        if (t0 > t_enter) {
            t_enter = t0;
            enter_axis = i;
        }
        if (t1 < t_exit) {
            t_exit = t1;
            exit_axis = i;
        }
    }
    if (t_enter > t_exit || t_exit < 0.0) {
        return std::nullopt;
    }
    if (t_enter >= 0.0) {
        if (t_enter > max_t) {
            return std::nullopt;
        }
        glm::dvec3 normal{0.0};
        normal[enter_axis] = dir[enter_axis] > 0.0 ? -1.0 : 1.0;
        return LocalRayHit{t_enter, normal};
    }
    if (solid) {
        return LocalRayHit{0.0, -dir};
    }
    if (t_exit > max_t) {
        return std::nullopt;
    }
    glm::dvec3 normal{0.0};
    normal[exit_axis] = dir[exit_axis] > 0.0 ? 1.0 : -1.0;
    return LocalRayHit{t_exit, normal};
}

SegmentBoxClosest closest_segment_box(glm::dvec3 a, glm::dvec3 e, glm::dvec3 half) {
    // The squared distance from a point of the segment to the box is a sum over the axes of
    // (|x| - h)^2 where |x| > h, so it is a convex quadratic between the parameters at which a
    // coordinate crosses a face plane: minimise each piece exactly.
    std::array<double, 8> cuts{};
    std::size_t count = 0;
    cuts[count++] = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (e[i] == 0.0) {
            continue;
        }
        for (const double face : {-half[i], half[i]}) {
            const double s = (face - a[i]) / e[i];
            if (s > 0.0 && s < 1.0) {
                cuts[count++] = s;
            }
        }
    }
    // Insertion sort: at most six cuts.
    for (std::size_t k = 2; k < count; ++k) {
        const double cut = cuts[k];
        std::size_t j = k;
        for (; j > 1 && cuts[j - 1] > cut; --j) {
            cuts[j] = cuts[j - 1];
        }
        cuts[j] = cut;
    }
    cuts[count++] = 1.0;

    struct Piece {
        double lo, hi, a2, a1, a0;
    };
    std::array<Piece, 7> pieces{};
    double best_value = infinity;
    double best_s = 0.0;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        Piece piece{cuts[k], cuts[k + 1], 0.0, 0.0, 0.0};
        const double mid = 0.5 * (piece.lo + piece.hi);
        for (int i = 0; i < 3; ++i) {
            const double x = a[i] + mid * e[i];
            double offset = 0.0;
            if (x > half[i]) {
                offset = a[i] - half[i];
            } else if (x < -half[i]) {
                offset = a[i] + half[i];
            } else {
                continue;
            }
            piece.a2 += e[i] * e[i];
            piece.a1 += 2.0 * offset * e[i];
            piece.a0 += offset * offset;
        }
        const double s = piece.a2 > 0.0
                             ? std::clamp(-piece.a1 / (2.0 * piece.a2), piece.lo, piece.hi)
                             : piece.lo;
        const double value = (piece.a2 * s + piece.a1) * s + piece.a0;
        if (value < best_value) {
            best_value = value;
            best_s = s;
        }
        pieces[k] = piece;
    }
    // Pieces on which the distance is constant and minimal form one run (the function is
    // convex); take the middle of it.
    double flat_lo = infinity;
    double flat_hi = -infinity;
    const double flat_limit = best_value + 1e-12 * (1.0 + best_value);
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const Piece& piece = pieces[k];
        if (piece.a2 == 0.0 && piece.a1 == 0.0 && piece.a0 <= flat_limit) {
            flat_lo = std::min(flat_lo, piece.lo);
            flat_hi = std::max(flat_hi, piece.hi);
        }
    }
    if (flat_lo <= flat_hi) {
        best_s = 0.5 * (flat_lo + flat_hi);
    }

    SegmentBoxClosest result;
    result.on_segment = a + best_s * e;
    result.on_box = glm::clamp(result.on_segment, -half, half);
    result.distance = glm::length(result.on_segment - result.on_box);
    return result;
}

std::optional<LocalPenetration> capsule_box_penetration(glm::dvec3 a, glm::dvec3 e, glm::dvec3 half,
                                                        double radius) {
    const SegmentBoxClosest closest = closest_segment_box(a, e, half);
    if (closest.distance >= radius) {
        return std::nullopt;
    }
    if (closest.distance > touch_tolerance) {
        return LocalPenetration{radius - closest.distance,
                                (closest.on_segment - closest.on_box) / closest.distance,
                                closest.on_box};
    }
    const Separation separation = segment_box_separation(a, e, half);
    return LocalPenetration{separation.depth + radius, separation.normal, closest.on_box};
}

std::optional<LocalCastHit> cast_capsule_box(glm::dvec3 a, glm::dvec3 e, glm::dvec3 dir,
                                             glm::dvec3 half, double radius, double max_t,
                                             bool stop_at_penetration) {
    // The capsule's bounding box cannot touch the box later than the capsule itself.
    const glm::dvec3 reach = glm::abs(e) * 0.5 + glm::dvec3{radius};
    const auto bound = ray_box(a + 0.5 * e, dir, half + reach, max_t, true);
    if (!bound) {
        return std::nullopt;
    }
    double t = bound->t;
    SegmentBoxClosest closest = closest_segment_box(a + t * dir, e, half);
    if (t == 0.0 && closest.distance < radius - touch_tolerance) {
        const glm::dvec3 normal = away_from_box(closest, a, e, half);
        if (stop_at_penetration || glm::dot(normal, dir) < -approach_tolerance) {
            return LocalCastHit{0.0, normal, closest.on_box};
        }
        return std::nullopt;
    }
    for (int step = 0;; ++step) {
        const double gap = closest.distance - radius;
        const glm::dvec3 normal = away_from_box(closest, a + t * dir, e, half);
        const double rate = glm::dot(normal, dir);
        if (gap <= touch_tolerance) {
            // Past the start, Newton steps only ever arrive while approaching.
            if (t > 0.0 || rate < -approach_tolerance) {
                return LocalCastHit{t, normal, closest.on_box};
            }
            return std::nullopt;
        }
        // A convex distance that is not falling never falls later.
        if (rate >= -approach_tolerance) {
            return std::nullopt;
        }
        if (step == max_newton_steps) {
            // Still a lower bound of the time of impact, so the capsule stays clear.
            return LocalCastHit{t, normal, closest.on_box};
        }
        t += gap / -rate;
        if (t > max_t) {
            return std::nullopt;
        }
        closest = closest_segment_box(a + t * dir, e, half);
    }
}

}  // namespace engine::collision::detail
