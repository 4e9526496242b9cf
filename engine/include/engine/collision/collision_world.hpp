// Static collision world: oriented boxes behind a bounding-volume hierarchy, queried by rays
// and upright capsules with exact, deterministic answers.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::collision {

// Handle of one collider: a slot index plus a generation, so the handle of a removed box is
// never mistaken for the box that later reuses its slot.
struct ColliderId {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;

    [[nodiscard]] constexpr bool is_null() const { return index == UINT32_MAX; }
    friend constexpr auto operator<=>(ColliderId, ColliderId) = default;
};

// A solid cuboid: centre and rotation in world space (metres), half extents along the box's
// own axes. Negative half extents count as their absolute value. A box with a value that is
// not finite, or with a rotation of zero length, is kept but takes part in no query.
struct Box {
    glm::vec3 center{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 half_extents{0.5f};
};

// An upright capsule: the points within `radius` of the vertical segment that reaches
// `half_segment` above and below its centre. Queries take the centre as the capsule's
// position. A capsule with a radius that is not positive and finite, or a half segment that
// is negative or not finite, finds nothing, overlaps nothing and does not move.
struct Capsule {
    float radius = 0.5f;
    float half_segment = 0.5f;
};

struct RayHit {
    float distance = 0.0f;   // along the unit direction, from the origin
    glm::vec3 point{0.0f};   // origin + direction * distance
    glm::vec3 normal{0.0f};  // unit surface normal, facing the side the ray came from
    ColliderId collider;
};

struct CastOptions {
    // A capsule that already overlaps a box when the cast starts hits it at distance 0 when
    // this is set. When it is clear, such a box is ignored if the motion does not take the
    // capsule deeper into it (an initial touch the motion leaves), and hit at distance 0 if
    // it does.
    bool stop_at_penetration = true;
};

struct CapsuleHit {
    float distance = 0.0f;   // time of impact along the unit direction, metres
    glm::vec3 point{0.0f};   // point of the box touched at the time of impact; after a start
                             // in penetration, the point of the box nearest the capsule's axis
    glm::vec3 normal{0.0f};  // unit normal pointing from the box toward the capsule; after a
                             // start in penetration, the shortest way out
    ColliderId collider;
};

namespace detail {
class WorldImpl;
struct WorldAccess;
}  // namespace detail

// Owns the boxes and their broad phase. Adding, changing and removing boxes keeps every query
// exact at once; the hierarchy is rebuilt as changes accumulate, so a world of thousands of
// boxes answers a small query in a few microseconds. Queries are const and may run from
// several threads at once while nothing changes the world.
//
// Ties: when several boxes are hit at the same distance, the one
// in the lowest slot wins. Slots are handed out in insertion order and a removed box's slot is
// reused by the next box added, so that is the only way insertion order shows in an answer.
class CollisionWorld {
public:
    CollisionWorld();
    ~CollisionWorld();
    CollisionWorld(const CollisionWorld& other);
    CollisionWorld& operator=(const CollisionWorld& other);
    CollisionWorld(CollisionWorld&& other) noexcept;
    CollisionWorld& operator=(CollisionWorld&& other) noexcept;

    ColliderId add_box(const Box& box);
    // Replaces the box of a live collider, keeping its id. False for a stale or null id.
    bool set_box(ColliderId id, const Box& box);
    // False for a stale or null id; the id is stale afterwards.
    bool remove(ColliderId id);
    void clear();

    [[nodiscard]] bool contains(ColliderId id) const;
    [[nodiscard]] std::optional<Box> box(ColliderId id) const;
    [[nodiscard]] std::size_t size() const;

    // First box along the ray within max_distance, or none. A solid ray that starts inside a
    // box hits it at distance 0 with the normal facing the ray (-direction); a hollow one hits
    // where it leaves that box, with the outward normal of the face it leaves through. The
    // direction need not be unit length; a zero or non-finite input finds nothing.
    [[nodiscard]] std::optional<RayHit> cast_ray(glm::vec3 origin, glm::vec3 direction,
                                                 float max_distance, bool solid = true) const;

    // First box the capsule meets when moved from `position` along `direction` by at most
    // max_distance, with the exact time of impact (the capsule then touches the box).
    [[nodiscard]] std::optional<CapsuleHit> cast_capsule(const Capsule& capsule, glm::vec3 position,
                                                         glm::vec3 direction, float max_distance,
                                                         CastOptions options = {}) const;

    // True when some box overlaps the capsule; touching is not overlapping.
    [[nodiscard]] bool intersects_capsule(const Capsule& capsule, glm::vec3 position) const;

private:
    friend struct detail::WorldAccess;
    std::unique_ptr<detail::WorldImpl> impl_;
};

}  // namespace engine::collision

template <>
struct std::hash<engine::collision::ColliderId> {
    std::size_t operator()(engine::collision::ColliderId id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.generation} << 32) | id.index);
    }
};
