// Exact narrow phase for one oriented box, in double precision and in the box's own frame:
// rays, segment distance, capsule penetration and capsule casts.
#pragma once

#include <optional>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace engine::collision::detail {

// Distances below this count as touching, in metres; well under anything a game can see and
// well above the rounding of double arithmetic on map-sized coordinates.
inline constexpr double touch_tolerance = 1e-9;
// A motion whose unit direction approaches a surface more slowly than this is taken as
// parallel to it: it can neither hit nor sink into that surface.
inline constexpr double approach_tolerance = 1e-9;

struct Aabb {
    glm::dvec3 min{0.0};
    glm::dvec3 max{0.0};
};

struct OrientedBox {
    glm::dvec3 center{0.0};
    glm::dmat3 axes{1.0};  // columns: the box's x, y and z axes in world space
    glm::dvec3 half{0.0};

    [[nodiscard]] glm::dvec3 point_to_local(glm::dvec3 p) const { return dir_to_local(p - center); }
    [[nodiscard]] glm::dvec3 dir_to_local(glm::dvec3 v) const;
    [[nodiscard]] glm::dvec3 point_to_world(glm::dvec3 p) const { return center + axes * p; }
    [[nodiscard]] glm::dvec3 dir_to_world(glm::dvec3 v) const { return axes * v; }
    [[nodiscard]] Aabb bounds() const;
};

struct LocalRayHit {
    double t = 0.0;
    glm::dvec3 normal{0.0};
};

// Ray origin + t * dir, t in [0, max_t], against the box of half extents `half` centred on the
// origin of the frame. A ray starting inside hits at 0 with normal -dir when solid, else where
// it leaves, with the outward normal of that face. `dir` is unit length.
std::optional<LocalRayHit> ray_box(glm::dvec3 origin, glm::dvec3 dir, glm::dvec3 half, double max_t,
                                   bool solid);

struct SegmentBoxClosest {
    double distance = 0.0;
    glm::dvec3 on_segment{0.0};
    glm::dvec3 on_box{0.0};
};

// Closest points between the segment a + s * e (s in [0, 1]) and the box. Where a whole piece
// of the segment is equally close (a capsule standing beside a wall), the middle of that piece
// is chosen, so the reported contact sits in the middle of the touching patch.
SegmentBoxClosest closest_segment_box(glm::dvec3 a, glm::dvec3 e, glm::dvec3 half);

struct LocalPenetration {
    double depth = 0.0;  // move this far along normal to leave the capsule just touching
    glm::dvec3 normal{0.0};
    glm::dvec3 point{0.0};
};

// Overlap of the capsule (segment a + s * e, radius) with the box, or none when the distance
// is at least the radius.
std::optional<LocalPenetration> capsule_box_penetration(glm::dvec3 a, glm::dvec3 e, glm::dvec3 half,
                                                        double radius);

struct LocalCastHit {
    double t = 0.0;
    glm::dvec3 normal{0.0};  // from the box toward the capsule
    glm::dvec3 point{0.0};   // on the box
};

// First t in [0, max_t] at which the capsule moved by t * dir (unit) comes within `radius` of
// the box. The distance between the moving segment and the box is convex in t, so Newton steps
// from below never pass the time of impact; they start where the capsule's bounding box first
// meets the box, which is already close for face contacts.
std::optional<LocalCastHit> cast_capsule_box(glm::dvec3 a, glm::dvec3 e, glm::dvec3 dir,
                                             glm::dvec3 half, double radius, double max_t,
                                             bool stop_at_penetration);

}  // namespace engine::collision::detail
