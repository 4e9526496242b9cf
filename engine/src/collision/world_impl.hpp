// The collision world's storage and its double-precision queries, shared by the public float
// interface and the character move.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "bvh.hpp"
#include "engine/collision/collision_world.hpp"
#include "geometry.hpp"

namespace engine::collision::detail {

// What a query found: for rays and casts the distance travelled and the point and normal met;
// for a penetration its depth, a point of the box and the way out.
struct Found {
    double distance = 0.0;
    glm::dvec3 point{0.0};
    glm::dvec3 normal{0.0};
    std::uint32_t index = 0;
};

// An upright capsule in double precision.
struct CapsuleD {
    double radius = 0.0;
    double half_segment = 0.0;
};

// The capsule in double precision, or none when its radius is not positive and finite or its
// half segment is negative or not finite.
inline std::optional<CapsuleD> to_capsule(const Capsule& capsule) {
    if (!(capsule.radius > 0.0f) || !std::isfinite(capsule.radius) ||
        !(capsule.half_segment >= 0.0f) || !std::isfinite(capsule.half_segment)) {
        return std::nullopt;
    }
    return CapsuleD{capsule.radius, capsule.half_segment};
}

class WorldImpl {
public:
    WorldImpl() = default;
    WorldImpl(const WorldImpl& other);
    WorldImpl& operator=(const WorldImpl&) = delete;

    ColliderId add(const Box& box);
    bool set(ColliderId id, const Box& box);
    bool remove(ColliderId id);
    void clear();
    [[nodiscard]] bool contains(ColliderId id) const;
    [[nodiscard]] std::optional<Box> box(ColliderId id) const;
    [[nodiscard]] std::size_t size() const { return live_; }
    [[nodiscard]] ColliderId id(std::uint32_t index) const {
        return {index, slots_[index].generation};
    }

    // `dir` is unit length, distances finite and not negative, the capsule valid.
    [[nodiscard]] std::optional<Found> cast_ray(glm::dvec3 origin, glm::dvec3 dir, double max_t,
                                                bool solid) const;
    [[nodiscard]] std::optional<Found> cast_capsule(CapsuleD capsule, glm::dvec3 position,
                                                    glm::dvec3 dir, double max_t,
                                                    bool stop_at_penetration) const;
    [[nodiscard]] bool intersects_capsule(CapsuleD capsule, glm::dvec3 position) const;
    [[nodiscard]] std::optional<Found> deepest_penetration(CapsuleD capsule,
                                                           glm::dvec3 position) const;

private:
    struct Slot {
        Box source;
        OrientedBox shape;
        Aabb bounds;
        std::uint32_t generation = 0;
        bool alive = false;
        bool usable = false;  // all values finite: takes part in queries
    };

    [[nodiscard]] bool live(ColliderId id) const;
    void place(std::uint32_t index, const Box& box);
    void unplace(std::uint32_t index);
    void note_change();
    // Rebuilds the tree from every usable box when enough changes have piled up since the
    // last build; the first query after such changes pays for it.
    void rebuild_if_due() const;
    // Calls visit(index) for every usable box whose bounds touch `query`, until visit returns
    // false.
    template <class Visit>
    void for_each_touching(const Aabb& query, Visit&& visit) const;
    // Calls visit(index) for every usable box whose bounds, grown by `grow`, the ray meets
    // within [0, limit]; `limit` may be lowered by the visitor.
    template <class Visit>
    void for_each_along(glm::dvec3 origin, glm::dvec3 dir, glm::dvec3 grow, const double& limit,
                        Visit&& visit) const;

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;  // reused last-freed first
    std::size_t live_ = 0;

    // Broad phase: the tree holds the boxes as of its last build; boxes added or changed since
    // are searched one by one until the next build. Built lazily, so these change inside const
    // queries; a query that finds a build due takes the mutex, so concurrent queries are safe.
    mutable Bvh tree_;
    mutable std::vector<std::uint8_t> in_tree_;   // per slot: its tree entry is current
    mutable std::vector<std::uint32_t> pending_;  // usable boxes not in the tree
    mutable std::size_t stale_ = 0;               // tree entries of removed or changed boxes
    mutable std::atomic<bool> rebuild_due_{false};
    mutable std::mutex rebuild_mutex_;
};

struct WorldAccess {
    static const WorldImpl& impl(const CollisionWorld& world) { return *world.impl_; }
};

}  // namespace engine::collision::detail
