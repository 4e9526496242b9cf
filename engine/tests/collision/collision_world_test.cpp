// Tests of the collision world: handles, ray and capsule queries on small examples, and the
// queries against brute-force references on random worlds of tilted boxes.
#include "engine/collision/collision_world.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

using engine::collision::Box;
using engine::collision::Capsule;
using engine::collision::CastOptions;
using engine::collision::ColliderId;
using engine::collision::CollisionWorld;

// A positive angle turns +y toward +z, so the top of a box turned by 30 degrees faces (0, 0.5 *
// sqrt 3, 0.5).
glm::quat about_x(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3{1.0f, 0.0f, 0.0f});
}

void expect_near(glm::vec3 actual, glm::vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(CollisionWorld, HandlesAreVersioned) {
    CollisionWorld world;
    const ColliderId a = world.add_box({.center = {0, 0, 0}});
    const ColliderId b = world.add_box({.center = {5, 0, 0}});
    EXPECT_EQ(world.size(), 2u);
    EXPECT_TRUE(world.remove(a));
    EXPECT_FALSE(world.remove(a));
    EXPECT_FALSE(world.contains(a));
    const ColliderId c = world.add_box({.center = {0, 3, 0}});
    // The freed slot is used again, so the index alone cannot tell the two boxes apart; the
    // handles must still differ.
    EXPECT_EQ(c.index, a.index);
    EXPECT_NE(c, a);
    // An old handle must not reach the box that now occupies its slot.
    EXPECT_FALSE(world.set_box(a, {}));
    EXPECT_TRUE(world.set_box(c, {.center = {0, 4, 0}}));
    EXPECT_EQ(world.box(c)->center, glm::vec3(0, 4, 0));
    EXPECT_FALSE(world.box(a).has_value());
    world.clear();
    EXPECT_EQ(world.size(), 0u);
    EXPECT_FALSE(world.contains(b));
    // The ray passes through the place where b stood, so a box left behind by clear() would be
    // hit.
    EXPECT_FALSE(world.cast_ray({5, 5, 0}, {0, -1, 0}, 10.0f).has_value());
}

TEST(CollisionWorld, QueriesFollowAddedChangedAndRemovedBoxes) {
    CollisionWorld world;
    std::vector<ColliderId> ids;
    ids.reserve(40);
    // Boxes stand 3 m apart, so ids[10] is at x = 30 and ids[11] at x = 33.
    for (int i = 0; i < 40; ++i) {
        ids.push_back(world.add_box({.center = {static_cast<float>(i) * 3.0f, 0, 0}}));
    }
    const auto hit_x = [&](float x) { return world.cast_ray({x, 5, 0}, {0, -1, 0}, 10.0f); };
    ASSERT_TRUE(hit_x(30.0f));
    EXPECT_EQ(hit_x(30.0f)->collider, ids[10]);
    world.remove(ids[10]);
    EXPECT_FALSE(hit_x(30.0f));
    // The box moves from x = 33 to the place just emptied. It has to be found there and no longer
    // at its old place, so stale bounds would show in either check.
    world.set_box(ids[11], {.center = {30, 1, 0}});
    ASSERT_TRUE(hit_x(30.0f));
    EXPECT_EQ(hit_x(30.0f)->collider, ids[11]);
    EXPECT_FALSE(hit_x(33.0f));
    // The copy must own its boxes: clearing the original leaves it able to answer.
    const CollisionWorld copy = world;
    world.clear();
    EXPECT_TRUE(copy.cast_ray({30, 5, 0}, {0, -1, 0}, 10.0f).has_value());
}

TEST(CollisionWorld, RayExamples) {
    CollisionWorld world;
    const ColliderId cube = world.add_box({.center = {0, 0, 0}, .half_extents = {1, 1, 1}});
    const ColliderId ramp = world.add_box(
        {.center = {10, 0, 0}, .rotation = about_x(30.0f), .half_extents = {2, 0.25f, 4}});
    const glm::vec3 ramp_up = about_x(30.0f) * glm::vec3{0, 1, 0};
    struct Case {
        const char* name;
        glm::vec3 origin, direction;
        float max_distance;
        bool solid;
        std::optional<float> distance;
        glm::vec3 normal;
        ColliderId collider;
    };
    // A solid box reports distance 0 and a normal against the ray when the ray starts inside; a
    // hollow one reports the exit face, here x = 1 at 0.5 m. Distances are lengths, not multiples
    // of the direction, so {0, -3, 0} still gives 4. Above the tilted box's centre the top is 0.25
    // / cos 30 = 0.289 high, giving 4.711.
    const Case cases[] = {
        {"down onto top", {0, 5, 0}, {0, -1, 0}, 10, true, 4.0f, {0, 1, 0}, cube},
        {"sideways", {-4, 0.5f, 0.5f}, {1, 0, 0}, 10, true, 3.0f, {-1, 0, 0}, cube},
        {"too short", {0, 5, 0}, {0, -1, 0}, 3.9f, true, std::nullopt, {}, {}},
        {"starts inside, solid", {0.5f, 0, 0}, {1, 0, 0}, 10, true, 0.0f, {-1, 0, 0}, cube},
        {"starts inside, hollow", {0.5f, 0, 0}, {1, 0, 0}, 10, false, 0.5f, {1, 0, 0}, cube},
        {"unnormalised direction", {0, 5, 0}, {0, -3, 0}, 10, true, 4.0f, {0, 1, 0}, cube},
        {"misses", {0, 5, 0}, {1, 0, 0}, 3, true, std::nullopt, {}, {}},
        {"tilted top, straight down",
         {10, 5, 0},
         {0, -1, 0},
         10,
         true,
         5.0f - 0.25f / std::cos(glm::radians(30.0f)),
         ramp_up,
         ramp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = world.cast_ray(c.origin, c.direction, c.max_distance, c.solid);
        // Must stop the test on a mismatch, because the checks below read both optionals.
        ASSERT_EQ(hit.has_value(), c.distance.has_value());
        if (!hit) {
            continue;
        }
        EXPECT_NEAR(hit->distance, *c.distance, 1e-5f);
        expect_near(hit->normal, c.normal, 1e-5f);
        // The direction is normalised first, as one case passes a vector of length 3.
        expect_near(hit->point, c.origin + glm::normalize(c.direction) * *c.distance, 1e-5f);
        EXPECT_EQ(hit->collider, c.collider);
    }
}

TEST(CollisionWorld, CapsuleExamples) {
    CollisionWorld world;
    const ColliderId floor =
        world.add_box({.center = {0, -0.5f, 0}, .half_extents = {10, 0.5f, 10}});
    const ColliderId wall = world.add_box({.center = {-3.5f, 2, 0}, .half_extents = {0.5f, 2, 10}});
    const Capsule body{.radius = 0.35f, .half_segment = 0.5f};
    const float resting = 0.85f + 0.02f;  // centre height of a body 0.02 above the floor

    // The ground probe: a body resting 0.02 above the floor finds it 0.02 below.
    auto hit = world.cast_capsule(body, {0, resting, 0}, {0, -1, 0}, 0.14f, {false});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 0.02f, 1e-6f);
    expect_near(hit->normal, {0, 1, 0}, 1e-6f);
    EXPECT_EQ(hit->collider, floor);
    // The reported point lies on the box, not on the capsule's axis or its lowest point before the
    // cast.
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-6f);

    // Meeting the wall's top edge sideways: the normal points from the edge to the capsule.
    const glm::vec3 start{0, 4.0f + 0.5f + 0.35f * 0.6f, 0};
    hit = world.cast_capsule(body, start, {-1, 0, 0}, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, wall);
    EXPECT_NEAR(hit->distance, 3.0f - 0.35f * 0.8f, 1e-5f);
    expect_near(hit->normal, {0.8f, 0.6f, 0}, 1e-5f);
    expect_near(hit->point, {-3, 4, 0}, 1e-5f);

    // A capsule 1 cm into the wall: moving out of it or along it finds nothing unless asked to
    // stop at the penetration; moving deeper stops at once.
    const glm::vec3 inside{-3.0f + 0.34f, 1.5f, 0};
    const struct {
        glm::vec3 direction;
        bool stop;
        bool hits;
    } starts[] = {
        {{1, 0, 0}, false, false}, {{0, 0, 1}, false, false}, {{-1, 0, 0}, false, true},
        {{1, 0, 0}, true, true},   {{0, 0, 1}, true, true},
    };
    for (const auto& s : starts) {
        hit = world.cast_capsule(body, inside, s.direction, 1.0f, {s.stop});
        ASSERT_EQ(hit.has_value(), s.hits);
        if (hit) {
            EXPECT_EQ(hit->distance, 0.0f);
            expect_near(hit->normal, {1, 0, 0}, 1e-6f);
        }
    }
    EXPECT_TRUE(world.intersects_capsule(body, inside));
    EXPECT_FALSE(world.intersects_capsule(body, {0, resting, 0}));
    // At 0.36 from the wall the capsule is 1 cm clear, the counterpart of the 1 cm overlap above.
    EXPECT_FALSE(world.intersects_capsule(body, {-3.0f + 0.36f, 1.5f, 0}));
}

TEST(CollisionWorld, BadInputFindsNothing) {
    CollisionWorld world;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    world.add_box({.center = {0, 0, 0}, .half_extents = {1, 1, 1}});
    // A box with unusable numbers still gets a valid handle, and the queries have to cope with it.
    const ColliderId broken = world.add_box({.center = {0, nan, 0}});
    world.add_box({.center = {0, 3, 0}, .rotation = {0, 0, 0, 0}});
    world.add_box({.center = {0, 6, 0}, .half_extents = {inf, 1, 1}});
    // Negative half extents count by their size, so this box reaches from y = 8 to y = 10.
    const ColliderId flipped = world.add_box({.center = {0, 9, 0}, .half_extents = {-1, -1, -1}});
    EXPECT_TRUE(world.contains(broken));
    // The ray meets the flipped box first, 10 m down from y = 20. The broken boxes in the same
    // world must not disturb that answer.
    const auto hit = world.cast_ray({0, 20, 0}, {0, -1, 0}, 100.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, flipped);
    EXPECT_NEAR(hit->distance, 10.0f, 1e-5f);

    const Capsule body{.radius = 0.3f, .half_segment = 0.5f};
    // From this origin a proper downward ray would reach the cube's top at y = 1, so each miss is
    // due to the one bad argument.
    EXPECT_FALSE(world.cast_ray({0, 5, 0}, {0, 0, 0}, 10.0f));
    EXPECT_FALSE(world.cast_ray({0, 5, 0}, {0, nan, 0}, 10.0f));
    EXPECT_FALSE(world.cast_ray({0, 5, 0}, {0, -1, 0}, -1.0f));
    EXPECT_FALSE(world.cast_ray({nan, 5, 0}, {0, -1, 0}, 10.0f));
    // An infinite reach is valid input, unlike a negative one.
    EXPECT_TRUE(world.cast_ray({0, 1.5f, 0}, {0, -1, 0}, inf));
    EXPECT_FALSE(world.cast_capsule({.radius = 0, .half_segment = 1}, {0, 2, 0}, {0, -1, 0}, 5));
    EXPECT_FALSE(world.cast_capsule({.radius = nan, .half_segment = 1}, {0, 2, 0}, {0, -1, 0}, 5));
    EXPECT_FALSE(world.cast_capsule({.radius = 1, .half_segment = -1}, {0, 2, 0}, {0, -1, 0}, 5));
    EXPECT_FALSE(world.cast_capsule(body, {0, 3, 0}, {0, -1, 0}, nan));
    // The centre is in the middle of the cube, so only the negative radius can make this false.
    // The next line is the control with a proper capsule.
    EXPECT_FALSE(world.intersects_capsule({.radius = -1, .half_segment = 0}, {0, 0, 0}));
    EXPECT_TRUE(world.intersects_capsule(body, {0, 0, 0}));
}

// ---- Brute-force references -------------------------------------------------------------

struct RefBox {
    glm::dvec3 center;
    glm::dmat3 axes;
    glm::dvec3 half;

    // Works in double precision from the same box. The rotation is normalised and the half extents
    // made positive, so that flipped boxes mean the same as in the world.
    explicit RefBox(const Box& box)
        : center(box.center),
          axes(glm::mat3_cast(glm::normalize(glm::dquat(box.rotation)))),
          half(glm::abs(glm::dvec3(box.half_extents))) {}

    [[nodiscard]] glm::dvec3 local(glm::dvec3 p) const {
        // The axes form a rotation matrix, so its transpose is its inverse.
        return glm::transpose(axes) * (p - center);
    }
    [[nodiscard]] double point_distance(glm::dvec3 p) const {
        const glm::dvec3 l = local(p);
        // Clamping gives the nearest point of the box; for a point inside, the clamp changes
        // nothing and the distance is 0.
        return glm::length(l - glm::clamp(l, -half, half));
    }
    [[nodiscard]] bool contains(glm::dvec3 p) const {
        const glm::dvec3 l = glm::abs(local(p));
        // Strict, so a point exactly on the surface counts as outside.
        return l.x < half.x && l.y < half.y && l.z < half.z;
    }
    [[nodiscard]] double bounding_radius() const { return glm::length(half); }
};

// Minimum of a convex function on [lo, hi] by golden-section search.
template <class F>
double argmin_convex(F&& f, double lo, double hi) {
    // Each round keeps 0.618 of the interval, so 60 rounds shrink it by a factor of about 3e-13.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = lo;
    double b = hi;
    for (int i = 0; i < 60; ++i) {
        const double c = b - ratio * (b - a);
        const double d = a + ratio * (b - a);
        // For a convex function the minimum cannot lie beyond the worse probe, so that side is
        // dropped. On a tie it lies between the probes, and either choice keeps it.
        if (f(c) <= f(d)) {
            b = d;
        } else {
            a = c;
        }
    }
    return 0.5 * (a + b);
}

struct RefCapsule {
    double radius;
    double half_segment;
};

// Distance between the capsule's axis at `centre` and the box, by searching the axis. Plain
// arithmetic in the box's frame keeps the search quick in unoptimised sanitizer builds.
double axis_distance(const RefBox& box, RefCapsule capsule, glm::dvec3 centre) {
    // The capsule's axis is parallel to world y. In the box's frame it becomes o + s * d with s
    // measured from the centre, and the box becomes |x| <= h on each axis.
    const glm::dvec3 l0 = box.local(centre);
    const glm::dvec3 along = glm::transpose(box.axes) * glm::dvec3{0, 1, 0};
    const double o[3] = {l0.x, l0.y, l0.z};
    const double d[3] = {along.x, along.y, along.z};
    const double h[3] = {box.half.x, box.half.y, box.half.z};
    const auto at = [&](double s) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
            // Only the part beyond the half extent counts. The root of the summed squares is the
            // distance to the box, 0 inside it.
            const double excess = std::abs(o[i] + s * d[i]) - h[i];
            sum += excess > 0.0 ? excess * excess : 0.0;
        }
        return std::sqrt(sum);
    };
    const double s = argmin_convex(at, -capsule.half_segment, capsule.half_segment);
    // The search ends near an end of the axis but not exactly on it, so the two ends are tried as
    // well.
    return std::min({at(s), at(-capsule.half_segment), at(capsule.half_segment)});
}

struct RefHit {
    double t;
    glm::dvec3 normal;
    std::size_t box;
    bool ambiguous;  // another box, or another face, is hit at nearly the same place
};

// Ray against every box through the planes of their faces, a method that shares nothing with
// the slab test of the implementation.
std::optional<RefHit> reference_ray(const std::vector<RefBox>& boxes, glm::dvec3 origin,
                                    glm::dvec3 dir, double max_t) {
    std::optional<RefHit> best;
    // The next smallest distance seen, used at the end to recognise near ties. It stays infinite
    // with a single candidate, which then counts as unambiguous.
    double second = std::numeric_limits<double>::infinity();
    const auto offer = [&](double t, glm::dvec3 normal, std::size_t index) {
        if (!best || t < best->t) {
            if (best) {
                // The old best is never farther than the old runner-up, so it takes that place
                // directly.
                second = best->t;
            }
            best = RefHit{t, normal, index, false};
        } else {
            second = std::min(second, t);
        }
    };
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        const RefBox& box = boxes[index];
        if (box.contains(origin)) {
            // Matches the solid ray: distance 0 and a normal against the direction. Starting
            // inside two boxes gives a second 0 and so an ambiguous hit.
            offer(0.0, -dir, index);
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            for (const double side : {-1.0, 1.0}) {
                const glm::dvec3 n = box.axes[axis] * side;
                // The plane is n . p = plane. For a box centred at x = 10 with half extent 2, the
                // -x side gives -10 + 2 = -8, which is x = 8.
                const double plane = glm::dot(n, box.center) + box.half[axis];
                const double rate = glm::dot(n, dir);
                // A ray enters through faces turned against it. This also skips parallel faces,
                // where the division below would be by zero.
                if (rate >= 0.0) {
                    continue;
                }
                const double t = (plane - glm::dot(n, origin)) / rate;
                if (t < 0.0 || t > max_t) {
                    continue;
                }
                const glm::dvec3 l = box.local(origin + dir * t);
                bool on_face = true;
                for (int k = 0; k < 3; ++k) {
                    // The face's own axis is left out, as rounding could put the point just
                    // outside it. The small tolerance on the others keeps a ray at an edge from
                    // slipping between two faces.
                    on_face = on_face && (k == axis || std::abs(l[k]) <= box.half[k] + 1e-9);
                }
                if (on_face) {
                    offer(t, n, index);
                }
            }
        }
    }
    if (best) {
        // The world computes in float and may pick either of two hits this close. The caller then
        // compares the distance but not the box or normal.
        best->ambiguous = second - best->t < 1e-4;
    }
    return best;
}

// First time of impact over all boxes: the distance along the sweep is convex, so find its
// minimum and then bisect the approach for the first touch.
std::optional<RefHit> reference_sweep(const std::vector<RefBox>& boxes, RefCapsule capsule,
                                      glm::dvec3 start, glm::dvec3 dir, double max_t) {
    std::optional<RefHit> best;
    double second = std::numeric_limits<double>::infinity();
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        const RefBox& box = boxes[index];
        // Both shapes lie within spheres of these radii, so a box whose centre stays farther than
        // the sum from the swept path cannot be touched. This avoids the costly search for most
        // distant boxes.
        const double reach = box.bounding_radius() + capsule.radius + capsule.half_segment;
        const glm::dvec3 to_box = box.center - start;
        const double along = std::clamp(glm::dot(to_box, dir), 0.0, max_t);
        if (glm::length(to_box - dir * along) > reach) {
            continue;
        }
        // Positive while apart, zero at first touch and negative in overlap.
        const auto gap = [&](double t) {
            return axis_distance(box, capsule, start + dir * t) - capsule.radius;
        };
        double t = 0.0;
        if (gap(0.0) > 0.0) {
            // If even the closest approach leaves a gap, the box is missed within max_t.
            const double lowest = argmin_convex(gap, 0.0, max_t);
            if (gap(lowest) > 0.0) {
                continue;
            }
            // The capsule is apart at lo and touching at hi, and each halving keeps it so.
            // Stopping at the closest approach excludes the moment of leaving the box; hi is the
            // touching side of the final bracket.
            double lo = 0.0;
            double hi = lowest;
            for (int i = 0; i < 60; ++i) {
                const double mid = 0.5 * (lo + hi);
                (gap(mid) > 0.0 ? lo : hi) = mid;
            }
            t = hi;
        }
        const glm::dvec3 centre = start + dir * t;
        // The contact point of the axis at time t. The normal runs from the box's nearest point q
        // to this point p, which are one radius apart at first touch.
        const double s = argmin_convex(
            [&](double v) {
                return box.point_distance(centre + glm::dvec3{0, v, 0});
            },
            -capsule.half_segment, capsule.half_segment);
        const glm::dvec3 p = centre + glm::dvec3{0, s, 0};
        const glm::dvec3 l = box.local(p);
        const glm::dvec3 q = box.center + box.axes * glm::clamp(l, -box.half, box.half);
        // If the axis itself starts inside the box, p equals q and the normal has no meaning; the
        // sweep test checks just the distance for overlapping starts.
        const RefHit hit{t, glm::normalize(p - q), index, false};
        if (!best || t < best->t) {
            if (best) {
                second = best->t;
            }
            best = hit;
        } else {
            second = std::min(second, t);
        }
    }
    if (best) {
        best->ambiguous = second - best->t < 1e-4;
    }
    return best;
}

// Random worlds of boxes turned every way, turned about x only, and not turned at all; some
// added after the first query and some changed or removed, so that the hierarchy, the boxes
// waiting for the next build and the stale tree entries are all exercised.
struct RandomWorld {
    CollisionWorld world;
    // Runs parallel to `boxes`: a box index from the references selects the matching handle here,
    // so both lists must change together.
    std::vector<ColliderId> ids;
    std::vector<Box> boxes;

    explicit RandomWorld(std::mt19937& rng) {
        std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
        std::uniform_real_distribution<float> size(0.05f, 2.0f);
        std::uniform_real_distribution<float> angle(-90.0f, 90.0f);
        std::normal_distribution<float> gauss(0.0f, 1.0f);
        const auto random_box = [&](int kind) {
            Box box{.center = {coord(rng), coord(rng), coord(rng)},
                    .half_extents = {size(rng), size(rng), size(rng)}};
            if (kind == 0) {
                // Four normal deviates, normalised, give rotations spread evenly over all
                // orientations.
                box.rotation =
                    glm::normalize(glm::quat(gauss(rng), gauss(rng), gauss(rng), gauss(rng)));
            } else if (kind == 1) {
                box.rotation = about_x(angle(rng));
            }
            return box;
        };
        for (int i = 0; i < 14; ++i) {
            boxes.push_back(random_box(i % 3));
            ids.push_back(world.add_box(boxes.back()));
        }
        (void)world.cast_ray({0, 0, 0}, {1, 0, 0}, 1.0f);
        // These come after the query above, so they are not part of anything that query built.
        for (int i = 0; i < 3; ++i) {
            boxes.push_back(random_box(i));
            ids.push_back(world.add_box(boxes.back()));
        }
        // Box 2 was not turned before and now gets a free rotation, so its old bounds no longer
        // fit.
        boxes[2] = random_box(0);
        world.set_box(ids[2], boxes[2]);
        world.remove(ids[5]);
        // Erasing the same position from both lists keeps them aligned, while the remaining
        // handles stay valid. 14 + 3 - 1 = 16 boxes are left.
        boxes.erase(boxes.begin() + 5);
        ids.erase(ids.begin() + 5);
    }

    [[nodiscard]] std::vector<RefBox> reference() const { return {boxes.begin(), boxes.end()}; }
};

TEST(CollisionWorldProperties, RayMatchesFacePlanes) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-8.0f, 8.0f);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    int hits = 0;
    int inside = 0;
    for (int w = 0; w < 60; ++w) {
        RandomWorld random(rng);
        const auto reference = random.reference();
        for (int q = 0; q < 150; ++q) {
            const glm::vec3 origin{coord(rng), coord(rng), coord(rng)};
            const glm::vec3 dir = glm::normalize(glm::vec3{gauss(rng), gauss(rng), gauss(rng)});
            const float max_t = 12.0f;
            const auto expected = reference_ray(reference, origin, dir, max_t);
            const auto actual = random.world.cast_ray(origin, dir, max_t);
            ASSERT_EQ(actual.has_value(), expected.has_value()) << "world " << w << " query " << q;
            if (!actual) {
                continue;
            }
            ++hits;
            // The exact comparison holds because the reference reports the literal 0.0 for a start
            // inside a box.
            inside += expected->t == 0.0 ? 1 : 0;
            EXPECT_NEAR(actual->distance, expected->t, 2e-5);
            // In a near tie the box and normal may rightly differ, but the distance above must
            // still agree.
            if (!expected->ambiguous) {
                EXPECT_EQ(actual->collider, random.ids[expected->box]);
                expect_near(actual->normal, glm::vec3(expected->normal), 1e-5f);
            }
        }
    }
    // These counts make sure that enough rays hit, and enough start inside, for the agreement to
    // mean something.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(inside, 50);
}

TEST(CollisionWorldProperties, SweepMatchesSearchedTimeOfImpact) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> coord(-8.0f, 8.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    int hits = 0;
    int started_inside = 0;
    for (int w = 0; w < 40; ++w) {
        RandomWorld random(rng);
        const auto reference = random.reference();
        for (int q = 0; q < 80; ++q) {
            // Radii run from 0.05 to 0.65. The half segment may come close to 0, where the capsule
            // is almost a sphere.
            const Capsule capsule{.radius = 0.05f + 0.6f * unit(rng), .half_segment = unit(rng)};
            const glm::vec3 start{coord(rng), coord(rng), coord(rng)};
            glm::vec3 dir = glm::normalize(glm::vec3{gauss(rng), gauss(rng), gauss(rng)});
            if (q % 4 == 0) {
                dir = glm::normalize(glm::vec3{dir.x, 0.0f, dir.z});  // walking
            }
            // A random reach makes some sweeps end before the box they would have met.
            const float max_t = 10.0f * unit(rng);
            const RefCapsule ref_capsule{capsule.radius, capsule.half_segment};
            const auto expected = reference_sweep(reference, ref_capsule, start, dir, max_t);
            if (random.world.intersects_capsule(capsule, start)) {
                // Only a cast that stops at a penetration has one answer here.
                ++started_inside;
                ASSERT_TRUE(expected);
                EXPECT_EQ(expected->t, 0.0);
                const auto actual = random.world.cast_capsule(capsule, start, dir, max_t, {true});
                ASSERT_TRUE(actual);
                EXPECT_EQ(actual->distance, 0.0f);
                continue;
            }
            // From a free start the option must make no difference, so both settings are held to
            // the same reference.
            for (const bool stop : {true, false}) {
                const auto actual = random.world.cast_capsule(capsule, start, dir, max_t, {stop});
                ASSERT_EQ(actual.has_value(), expected.has_value())
                    << "world " << w << " query " << q;
                if (!actual) {
                    continue;
                }
                ++hits;
                EXPECT_NEAR(actual->distance, expected->t, 2e-5);
                if (!expected->ambiguous) {
                    EXPECT_EQ(actual->collider, random.ids[expected->box]);
                    // Looser than for rays, because the reference normal comes from a searched
                    // point on the axis.
                    expect_near(actual->normal, glm::vec3(expected->normal), 1e-3f);
                    // The reported point is on the box, one radius from the moved axis.
                    const RefBox& box = reference[expected->box];
                    EXPECT_LT(box.point_distance(actual->point), 1e-4);
                    const glm::dvec3 centre = glm::dvec3(start) + glm::dvec3(dir) * expected->t;
                    // A box of zero size stands in for the reported point, so axis_distance gives
                    // the distance from that point to the moved axis.
                    EXPECT_NEAR(axis_distance(
                                    RefBox(Box{.center = actual->point, .half_extents = {0, 0, 0}}),
                                    ref_capsule, centre),
                                capsule.radius, 1e-4);
                }
            }
        }
    }
    EXPECT_GT(hits, 600);
    EXPECT_GT(started_inside, 100);
}

TEST(CollisionWorldProperties, OverlapMatchesSearchedDistance) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-7.0f, 7.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int overlaps = 0;
    int checked = 0;
    for (int w = 0; w < 30; ++w) {
        RandomWorld random(rng);
        const auto reference = random.reference();
        for (int q = 0; q < 100; ++q) {
            const Capsule capsule{.radius = 0.05f + 0.6f * unit(rng), .half_segment = unit(rng)};
            const glm::vec3 centre{coord(rng), coord(rng), coord(rng)};
            double nearest = std::numeric_limits<double>::infinity();
            for (const RefBox& box : reference) {
                nearest = std::min(
                    nearest,
                    axis_distance(box, {capsule.radius, capsule.half_segment}, glm::dvec3(centre)));
            }
            // So close to touching, float and double may fairly disagree, so such a case is not
            // counted.
            if (std::abs(nearest - capsule.radius) < 1e-6) {
                continue;
            }
            ++checked;
            const bool expected = nearest < capsule.radius;
            overlaps += expected ? 1 : 0;
            EXPECT_EQ(random.world.intersects_capsule(capsule, centre), expected)
                << "world " << w << " query " << q;
        }
    }
    // Both outcomes must be frequent, or a query that gave one answer every time could pass almost
    // unnoticed.
    EXPECT_GT(overlaps, 300);
    EXPECT_GT(checked - overlaps, 300);
}

}  // namespace
