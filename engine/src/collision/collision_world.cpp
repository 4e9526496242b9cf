// Collision world: box storage, lazy broad phase and the exact queries.
#include "engine/collision/collision_world.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/finite.hpp"
#include "world_impl.hpp"

namespace engine::collision {

using scene::finite;

namespace detail {

namespace {

// Both ends of the capsule's segment, as a start point and a vector, in the box's frame.
struct LocalSegment {
    glm::dvec3 start;
    glm::dvec3 along;
};

LocalSegment to_local(const OrientedBox& box, CapsuleD capsule, glm::dvec3 position) {
    const glm::dvec3 up{0.0, capsule.half_segment, 0.0};
    return {box.point_to_local(position - up), box.dir_to_local(2.0 * up)};
}

Aabb capsule_bounds(CapsuleD capsule, glm::dvec3 position) {
    const glm::dvec3 reach{capsule.radius, capsule.half_segment + capsule.radius, capsule.radius};
    return {position - reach, position + reach};
}

}  // namespace

// The copy has its own rebuild mutex and takes over a rebuild that is still due. The tree, its
// flags and the pending list describe one another, so they are copied together.
WorldImpl::WorldImpl(const WorldImpl& other)
    : slots_(other.slots_),
      free_(other.free_),
      live_(other.live_),
      tree_(other.tree_),
      in_tree_(other.in_tree_),
      pending_(other.pending_),
      stale_(other.stale_),
      rebuild_due_(other.rebuild_due_.load()) {}

// Slots are reused, so an index alone does not identify a box: the generation must also match the
// one the id was issued with. The range test comes first, as it guards the reads after it.
bool WorldImpl::live(ColliderId id) const {
    return id.index < slots_.size() && slots_[id.index].alive &&
           slots_[id.index].generation == id.generation;
}

bool WorldImpl::contains(ColliderId id) const {
    return live(id);
}

std::optional<Box> WorldImpl::box(ColliderId id) const {
    if (!live(id)) {
        return std::nullopt;
    }
    // Returns the box as it was given, even when place found it unusable for queries.
    return slots_[id.index].source;
}

// Takes the slot freed last before growing the list. A box that place turns down still gets a
// valid id and counts as live, but queries do not find it.
ColliderId WorldImpl::add(const Box& box) {
    std::uint32_t index = 0;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
        // This list runs parallel to slots_, so both must grow together.
        in_tree_.push_back(0);
    }
    slots_[index].alive = true;
    ++live_;
    place(index, box);
    note_change();
    return {index, slots_[index].generation};
}

bool WorldImpl::set(ColliderId id, const Box& box) {
    if (!live(id)) {
        return false;
    }
    // Must come before place, which resets the usable flag that unplace reads. Otherwise a waiting
    // box would be listed in pending_ twice, and one in the tree would still pass for current
    // there.
    unplace(id.index);
    place(id.index, box);
    note_change();
    return true;
}

bool WorldImpl::remove(ColliderId id) {
    if (!live(id)) {
        return false;
    }
    unplace(id.index);
    Slot& slot = slots_[id.index];
    slot.alive = false;
    // Makes the ids issued for this slot stale before it can be reused: an id with generation 3 no
    // longer matches once the slot is at 4.
    ++slot.generation;
    free_.push_back(id.index);
    --live_;
    note_change();
    return true;
}

void WorldImpl::clear() {
    // Generations survive, so ids handed out before stay stale.
    for (std::uint32_t index = 0; index < slots_.size(); ++index) {
        Slot& slot = slots_[index];
        if (slot.alive) {
            slot.alive = false;
            slot.usable = false;
            ++slot.generation;
        }
        in_tree_[index] = 0;
    }
    free_.clear();
    // The free list is rebuilt from nothing, so slots that were already free are not listed twice.
    // Pushing from high to low makes add, which takes from the back, hand out index 0 first.
    for (auto index = static_cast<std::uint32_t>(slots_.size()); index-- > 0;) {
        free_.push_back(index);
    }
    live_ = 0;
    tree_.clear();
    pending_.clear();
    stale_ = 0;
    rebuild_due_.store(false, std::memory_order_release);
}

void WorldImpl::place(std::uint32_t index, const Box& box) {
    Slot& slot = slots_[index];
    slot.source = box;
    // Stays false until the checks below have passed, so an early return leaves the box stored but
    // out of the queries.
    slot.usable = false;
    const glm::dvec3 center{box.center};
    // A negative half extent counts as its absolute value, so -2 gives the same box as 2.
    const glm::dvec3 half = glm::abs(glm::dvec3{box.half_extents});
    glm::dquat rotation{box.rotation.w, box.rotation.x, box.rotation.y, box.rotation.z};
    const double length = glm::length(rotation);
    // A rotation of zero length cannot be normalised, and a value that is not finite would spoil
    // the bounds of the tree nodes above it.
    if (!finite(center) || !finite(half) || !std::isfinite(length) || length == 0.0) {
        return;
    }
    rotation /= length;
    slot.shape = {center, glm::mat3_cast(rotation), half};
    slot.bounds = slot.shape.bounds();
    if (!finite(slot.bounds.min) || !finite(slot.bounds.max)) {
        return;
    }
    slot.usable = true;
    // New and moved boxes wait here and are searched one by one until the next rebuild takes them
    // into the tree.
    pending_.push_back(index);
}

// A box is in the tree, in pending_, or, when unusable, in neither. The tree cannot drop a single
// entry, so its flag is cleared and the entry counted as stale; a pending box is simply erased.
void WorldImpl::unplace(std::uint32_t index) {
    if (in_tree_[index] != 0) {
        in_tree_[index] = 0;
        ++stale_;
    } else if (slots_[index].usable) {
        // A usable box outside the tree is always pending, so the search finds it; erasing at
        // end() would be undefined.
        pending_.erase(std::find(pending_.begin(), pending_.end(), index));
    }
    slots_[index].usable = false;
}

// Only marks the rebuild, which waits for the next query, so a burst of changes costs one build. A
// tree of 1280 boxes puts up with 8 + 10 = 18 changes, and the next one makes it due. Moving a box
// held in the tree counts twice, once as stale and once as pending.
void WorldImpl::note_change() {
    // A few changes are searched one by one; past that a full build pays for itself.
    if (pending_.size() + stale_ > 8 + tree_.size() / 128) {
        rebuild_due_.store(true, std::memory_order_release);
    }
}

// Queries are const and may run on several threads, so the first to find the flag set builds while
// the others wait at the mutex. The functions that change boxes take no lock and must not overlap
// with queries.
void WorldImpl::rebuild_if_due() const {
    // Pairs with the release store at the end: a thread that reads false here also sees the
    // finished tree.
    if (!rebuild_due_.load(std::memory_order_acquire)) {
        return;
    }
    const std::lock_guard lock(rebuild_mutex_);
    // Another thread may have built the tree while this one waited. The mutex already gives the
    // ordering, so a relaxed read is enough.
    if (!rebuild_due_.load(std::memory_order_relaxed)) {
        return;
    }
    std::vector<Bvh::Item> items;
    items.reserve(live_);
    std::fill(in_tree_.begin(), in_tree_.end(), std::uint8_t{0});
    for (std::uint32_t index = 0; index < slots_.size(); ++index) {
        if (slots_[index].alive && slots_[index].usable) {
            items.push_back({slots_[index].bounds, index});
            in_tree_[index] = 1;
        }
    }
    tree_.build(std::move(items));
    // The tree now holds all usable boxes, so nothing is left waiting or stale. Keeping the old
    // entries would make queries visit those boxes twice.
    pending_.clear();
    stale_ = 0;
    rebuild_due_.store(false, std::memory_order_release);
}

template <class Visit>
void WorldImpl::for_each_touching(const Aabb& query, Visit&& visit) const {
    rebuild_if_due();
    const bool finished = tree_.overlapping(query, [&](std::uint32_t index) {
        // The tree hands over whole leaves, so the box's own bounds are tested here. A cleared
        // flag means it was moved or removed since the build; a moved one is met again in
        // pending_. Returning true carries on with the search.
        if (in_tree_[index] == 0 || !touches(slots_[index].bounds, query)) {
            return true;
        }
        return visit(index);
    });
    // A visitor that asked to stop must not be called again for the pending boxes.
    if (!finished) {
        return;
    }
    for (const std::uint32_t index : pending_) {
        if (touches(slots_[index].bounds, query) && !visit(index)) {
            return;
        }
    }
}

template <class Visit>
void WorldImpl::for_each_along(glm::dvec3 origin, glm::dvec3 dir, glm::dvec3 grow,
                               const double& limit, Visit&& visit) const {
    rebuild_if_due();
    double t_near = 0.0;
    // The limit is passed by reference all the way down, so a hit recorded by the visitor shortens
    // both the rest of the tree walk and the pass over pending_.
    tree_.along_ray(origin, dir, grow, limit, [&](std::uint32_t index) {
        if (in_tree_[index] != 0 &&
            ray_meets(slots_[index].bounds, grow, origin, dir, limit, t_near)) {
            visit(index);
        }
    });
    for (const std::uint32_t index : pending_) {
        if (ray_meets(slots_[index].bounds, grow, origin, dir, limit, t_near)) {
            visit(index);
        }
    }
}

std::optional<Found> WorldImpl::cast_ray(glm::dvec3 origin, glm::dvec3 dir, double max_t,
                                         bool solid) const {
    std::optional<Found> best;
    double limit = max_t;
    for_each_along(origin, dir, glm::dvec3{0.0}, limit, [&](std::uint32_t index) {
        const OrientedBox& shape = slots_[index].shape;
        // The ray is tested in the box's own frame. Rotation keeps lengths, so hit->t is also the
        // distance in the world.
        const auto hit = ray_box(shape.point_to_local(origin), shape.dir_to_local(dir), shape.half,
                                 limit, solid);
        // The order of visits changes with rebuilds, so an equal distance is settled by the index:
        // of boxes 3 and 7, both hit at 2.0, box 3 is kept.
        if (hit && (!best || hit->t < best->distance ||
                    (hit->t == best->distance && index < best->index))) {
            best = Found{hit->t, origin + dir * hit->t, shape.dir_to_world(hit->normal), index};
            limit = hit->t;
        }
    });
    return best;
}

std::optional<Found> WorldImpl::cast_capsule(CapsuleD capsule, glm::dvec3 position, glm::dvec3 dir,
                                             double max_t, bool stop_at_penetration) const {
    std::optional<Found> best;
    double limit = max_t;
    // Growing the bounds by the capsule's reach lets a ray from its centre stand for the sweep.
    // Radius 0.3 and half_segment 0.6 grow them by 0.3, 0.9 and 0.3. This only picks candidates;
    // cast_capsule_box decides.
    const glm::dvec3 grow{capsule.radius, capsule.half_segment + capsule.radius, capsule.radius};
    for_each_along(position, dir, grow, limit, [&](std::uint32_t index) {
        const OrientedBox& shape = slots_[index].shape;
        const LocalSegment segment = to_local(shape, capsule, position);
        const auto hit = cast_capsule_box(segment.start, segment.along, shape.dir_to_local(dir),
                                          shape.half, capsule.radius, limit, stop_at_penetration);
        if (hit && (!best || hit->t < best->distance ||
                    (hit->t == best->distance && index < best->index))) {
            best = Found{hit->t, shape.point_to_world(hit->point), shape.dir_to_world(hit->normal),
                         index};
            limit = hit->t;
        }
    });
    return best;
}

bool WorldImpl::intersects_capsule(CapsuleD capsule, glm::dvec3 position) const {
    bool found = false;
    for_each_touching(capsule_bounds(capsule, position), [&](std::uint32_t index) {
        const OrientedBox& shape = slots_[index].shape;
        const LocalSegment segment = to_local(shape, capsule, position);
        // The comparison is strict, so mere contact does not count: a distance of 0.5 with radius
        // 0.5 is no intersection.
        found =
            closest_segment_box(segment.start, segment.along, shape.half).distance < capsule.radius;
        return !found;
    });
    return found;
}

std::optional<Found> WorldImpl::deepest_penetration(CapsuleD capsule, glm::dvec3 position) const {
    std::optional<Found> best;
    for_each_touching(capsule_bounds(capsule, position), [&](std::uint32_t index) {
        const OrientedBox& shape = slots_[index].shape;
        const LocalSegment segment = to_local(shape, capsule, position);
        const auto found =
            capsule_box_penetration(segment.start, segment.along, shape.half, capsule.radius);
        if (found && (!best || found->depth > best->distance ||
                      (found->depth == best->distance && index < best->index))) {
            // Here the distance field of Found carries the penetration depth, which
            // move_character's depenetration reads back as such.
            best = Found{found->depth, shape.point_to_world(found->point),
                         shape.dir_to_world(found->normal), index};
        }
        // Never stops early, because a box visited later may be deeper.
        return true;
    });
    return best;
}

}  // namespace detail

namespace {

// The unit direction of a finite, non-zero vector.
std::optional<glm::dvec3> unit(glm::vec3 v) {
    if (!finite(v)) {
        return std::nullopt;
    }
    // Widened before measuring, as the square of a component such as 1e-30 would vanish in float
    // and make a usable direction look like zero.
    const glm::dvec3 d{v};
    const double length = glm::length(d);
    if (length == 0.0) {
        return std::nullopt;
    }
    return d / length;
}

glm::vec3 to_float(glm::dvec3 v) {
    return glm::vec3{v};
}

}  // namespace

CollisionWorld::CollisionWorld() : impl_(std::make_unique<detail::WorldImpl>()) {}
CollisionWorld::~CollisionWorld() = default;
// Slots and generations are copied as well, so ids issued by the original also work in the copy,
// while later changes to one leave the other alone.
CollisionWorld::CollisionWorld(const CollisionWorld& other)
    : impl_(std::make_unique<detail::WorldImpl>(*other.impl_)) {}
CollisionWorld& CollisionWorld::operator=(const CollisionWorld& other) {
    if (this != &other) {
        // The new world is complete before the old one is released, so a copy that throws leaves
        // this object as it was.
        impl_ = std::make_unique<detail::WorldImpl>(*other.impl_);
    }
    return *this;
}
// The source receives a new empty world, so impl_ is never null and the methods need no check for
// it.
CollisionWorld::CollisionWorld(CollisionWorld&& other) noexcept
    : impl_(std::exchange(other.impl_, std::make_unique<detail::WorldImpl>())) {}
CollisionWorld& CollisionWorld::operator=(CollisionWorld&& other) noexcept {
    // The source ends up with this object's former boxes, not with an empty world.
    std::swap(impl_, other.impl_);
    return *this;
}

ColliderId CollisionWorld::add_box(const Box& box) {
    return impl_->add(box);
}
bool CollisionWorld::set_box(ColliderId id, const Box& box) {
    return impl_->set(id, box);
}
bool CollisionWorld::remove(ColliderId id) {
    return impl_->remove(id);
}
void CollisionWorld::clear() {
    impl_->clear();
}
bool CollisionWorld::contains(ColliderId id) const {
    return impl_->contains(id);
}
std::optional<Box> CollisionWorld::box(ColliderId id) const {
    return impl_->box(id);
}
std::size_t CollisionWorld::size() const {
    return impl_->size();
}

std::optional<RayHit> CollisionWorld::cast_ray(glm::vec3 origin, glm::vec3 direction,
                                               float max_distance, bool solid) const {
    const auto dir = unit(direction);
    // The negated comparison turns away a NaN distance as well as a negative one; zero and
    // infinity pass.
    if (!dir || !finite(origin) || !(max_distance >= 0.0f)) {
        return std::nullopt;
    }
    // As the direction has unit length, max_distance and the reported distance are in world units
    // however long the caller's vector was.
    const auto hit = impl_->cast_ray(glm::dvec3{origin}, *dir, max_distance, solid);
    if (!hit) {
        return std::nullopt;
    }
    return RayHit{static_cast<float>(hit->distance), to_float(hit->point), to_float(hit->normal),
                  impl_->id(hit->index)};
}

std::optional<CapsuleHit> CollisionWorld::cast_capsule(const Capsule& capsule, glm::vec3 position,
                                                       glm::vec3 direction, float max_distance,
                                                       CastOptions options) const {
    const auto shape = detail::to_capsule(capsule);
    const auto dir = unit(direction);
    if (!shape || !dir || !finite(position) || !(max_distance >= 0.0f)) {
        return std::nullopt;
    }
    const auto hit = impl_->cast_capsule(*shape, glm::dvec3{position}, *dir, max_distance,
                                         options.stop_at_penetration);
    if (!hit) {
        return std::nullopt;
    }
    return CapsuleHit{static_cast<float>(hit->distance), to_float(hit->point),
                      to_float(hit->normal), impl_->id(hit->index)};
}

bool CollisionWorld::intersects_capsule(const Capsule& capsule, glm::vec3 position) const {
    const auto shape = detail::to_capsule(capsule);
    return shape && finite(position) && impl_->intersects_capsule(*shape, glm::dvec3{position});
}

}  // namespace engine::collision
