// Kinematic character move: depenetration, collide and slide, step up and snap to ground.
#include "engine/collision/character_move.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include <glm/geometric.hpp>

#include "engine/scene/finite.hpp"
#include "world_impl.hpp"

namespace engine::collision {

using scene::finite;

namespace {

using detail::approach_tolerance;
using detail::CapsuleD;
using detail::Found;
using detail::touch_tolerance;

constexpr int max_slides = 5;
constexpr int max_depenetration_pushes = 8;
// Remaining motion shorter than this (metres) is not worth another cast.
constexpr double min_motion = 1e-9;
// Steepest slope limit honoured; the slope rules divide by the cosine of the angle.
constexpr double max_slope_angle = 1.5603;  // 89.4 degrees
// A step must raise the body and get it further than this (metres) to count.
constexpr double min_step_gain = 1e-6;

struct Contact {
    std::uint32_t index = 0;
    glm::dvec3 point{0.0};
    glm::dvec3 normal{0.0};
};

// The outcome of one collide-and-slide pass: where it ended and what it touched on the way.
struct Path {
    glm::dvec3 position{0.0};
    std::array<Contact, 2 * max_slides + 2> contacts{};
    std::size_t count = 0;
    // The first obstacle, not walkable, that held back horizontal motion: what a step climbs.
    std::optional<Contact> blocker;

    void add(const Contact& contact) { contacts[count++] = contact; }
    [[nodiscard]] std::span<const Contact> touched() const { return {contacts.data(), count}; }
};

Contact contact_of(const Found& hit) {
    return {hit.index, hit.point, hit.normal};
}

struct Mover {
    const detail::WorldImpl& world;
    CapsuleD body;
    CapsuleD skin;  // the body grown by the offset: casts with it stop where the gap is reached
    glm::dvec3 up{0.0, 1.0, 0.0};
    double offset = 0.0;
    bool slide = true;
    double climb_cos = 0.0;  // walkable when the normal's up component is at least this
    double climb_sin = 1.0;
    double slide_cos = 0.0;  // downward motion slides when the up component is below this
    double nudge = 0.0;
    std::optional<Autostep> autostep;
    std::optional<double> snap;

    [[nodiscard]] bool walkable(glm::dvec3 normal) const {
        return glm::dot(normal, up) >= climb_cos;
    }
    [[nodiscard]] glm::dvec3 horizontal(glm::dvec3 v) const { return v - up * glm::dot(v, up); }
    [[nodiscard]] glm::dvec3 feet(glm::dvec3 centre) const {
        return centre - up * (body.half_segment + body.radius);
    }

    [[nodiscard]] std::optional<Found> cast(glm::dvec3 from, glm::dvec3 dir,
                                            double distance) const {
        return world.cast_capsule(skin, from, dir, distance, false);
    }

    glm::dvec3 depenetrate(glm::dvec3 position, std::vector<MoveContact>& out) const;
    [[nodiscard]] Path slide_along(glm::dvec3 from, glm::dvec3 motion) const;
    [[nodiscard]] std::optional<Path> step_up(glm::dvec3 start, glm::dvec3 desired,
                                              const Path& flat) const;
    [[nodiscard]] glm::dvec3 clip(glm::dvec3 v, std::span<const glm::dvec3> planes) const;
    [[nodiscard]] glm::dvec3 clip_one(glm::dvec3 v, glm::dvec3 n) const;
    [[nodiscard]] bool clear_of(glm::dvec3 v, std::span<const glm::dvec3> planes,
                                std::size_t skip_a, std::size_t skip_b) const;
};

glm::dvec3 Mover::depenetrate(glm::dvec3 position, std::vector<MoveContact>& out) const {
    // Deepest first: in a corner, leaving the floor and then the wall converges where a single
    // averaged push would not.
    for (int push = 0; push < max_depenetration_pushes; ++push) {
        const auto found = world.deepest_penetration(body, position);
        if (!found || found->distance <= touch_tolerance) {
            break;
        }
        position += found->normal * (found->distance + offset);
        out.push_back({world.id(found->index), glm::vec3{found->point}, glm::vec3{found->normal}});
    }
    return position;
}

// How motion v continues along a surface of normal n that it ran into.
glm::dvec3 Mover::clip_one(glm::dvec3 v, glm::dvec3 n) const {
    const double into = glm::dot(v, n);
    if (into >= 0.0) {
        return v;
    }
    const double n_up = glm::dot(n, up);
    if (n_up < 0.0) {
        // Ceilings and overhangs: plain sliding.
        return v - n * into;
    }
    const double v_up = glm::dot(v, up);
    const glm::dvec3 v_flat = v - up * v_up;
    const bool slides = n_up < slide_cos;
    glm::dvec3 out{0.0};
    if (n_up >= climb_cos) {
        // Walkable: keep the horizontal motion and rise or sink with the surface. Downward
        // motion stops there, so standing still on a slope does not creep.
        out = v_flat - up * (glm::dot(v_flat, n) / n_up);
    } else {
        // Too steep to climb: horizontally it is a wall.
        glm::dvec3 n_flat = n - up * n_up;
        const double flat_length = glm::length(n_flat);
        if (flat_length < 1e-12) {
            return v - n * into;
        }
        n_flat /= flat_length;
        out = v_flat - n_flat * std::min(glm::dot(v_flat, n_flat), 0.0);
        if (v_up > 0.0) {
            out += up * v_up;
        }
    }
    if (v_up < 0.0 && slides) {
        out += (up - n * n_up) * v_up;
    }
    const double length = glm::length(out);
    const double limit = glm::length(v);
    if (n_up < climb_cos && length > limit) {
        out *= limit / length;
    }
    return out;
}

bool Mover::clear_of(glm::dvec3 v, std::span<const glm::dvec3> planes, std::size_t skip_a,
                     std::size_t skip_b) const {
    const double tolerance = approach_tolerance * glm::length(v);
    for (std::size_t k = 0; k < planes.size(); ++k) {
        if (k != skip_a && k != skip_b && glm::dot(v, planes[k]) < -tolerance) {
            return false;
        }
    }
    return true;
}

// Clips the remaining motion against every surface met in this pass: against one of them if
// that leaves it clear of the others, else along the crease of two, else it stops.
glm::dvec3 Mover::clip(glm::dvec3 v, std::span<const glm::dvec3> planes) const {
    const std::size_t none = planes.size();
    for (std::size_t i = planes.size(); i-- > 0;) {
        const glm::dvec3 w = clip_one(v, planes[i]);
        if (clear_of(w, planes, i, none)) {
            return w + planes[i] * (nudge * glm::length(w));
        }
    }
    for (std::size_t i = planes.size(); i-- > 0;) {
        for (std::size_t j = i; j-- > 0;) {
            glm::dvec3 crease = glm::cross(planes[i], planes[j]);
            const double length = glm::length(crease);
            if (length < 1e-9) {
                continue;
            }
            crease /= length;
            const glm::dvec3 w = crease * glm::dot(crease, v);
            const double w_length = glm::length(w);
            // A crease too steep to walk up is not climbed either.
            if (glm::dot(w, up) > climb_sin * w_length + min_motion) {
                continue;
            }
            if (clear_of(w, planes, i, j)) {
                return w + (planes[i] + planes[j]) * (nudge * w_length);
            }
        }
    }
    return glm::dvec3{0.0};
}

Path Mover::slide_along(glm::dvec3 from, glm::dvec3 motion) const {
    Path path;
    path.position = from;
    std::array<glm::dvec3, max_slides> planes{};
    std::size_t plane_count = 0;
    glm::dvec3 v = motion;
    for (int pass = 0; pass < max_slides; ++pass) {
        const double length = glm::length(v);
        if (length <= min_motion) {
            break;
        }
        const glm::dvec3 dir = v / length;
        const auto hit = cast(path.position, dir, length);
        if (!hit) {
            path.position += v;
            break;
        }
        path.position += dir * hit->distance;
        const Contact contact = contact_of(*hit);
        path.add(contact);
        if (!path.blocker && !walkable(contact.normal) &&
            glm::dot(horizontal(contact.normal), horizontal(v)) < 0.0) {
            path.blocker = contact;
        }
        if (!slide) {
            break;
        }
        const bool known =
            std::any_of(planes.begin(), planes.begin() + static_cast<std::ptrdiff_t>(plane_count),
                        [&](glm::dvec3 n) { return glm::dot(n, contact.normal) > 1.0 - 1e-12; });
        if (!known) {
            planes[plane_count++] = contact.normal;
        }
        v = clip(v * ((length - hit->distance) / length),
                 std::span<const glm::dvec3>(planes.data(), plane_count));
    }
    return path;
}

std::optional<Path> Mover::step_up(glm::dvec3 start, glm::dvec3 desired, const Path& flat) const {
    if (!autostep || !flat.blocker) {
        return std::nullopt;
    }
    const glm::dvec3 wanted = horizontal(desired);
    const double flat_progress = glm::length(horizontal(flat.position - start));
    if (flat_progress >= glm::length(wanted) - min_motion) {
        return std::nullopt;
    }
    const double max_height = autostep->max_height;
    const auto lift_hit = cast(start, up, max_height);
    const double lift = lift_hit ? lift_hit->distance : max_height;
    if (lift <= min_step_gain) {
        return std::nullopt;
    }

    // The obstacle's top, looked for straight down from the lifted feet, min_width beyond the
    // face that blocked: it must be there (a ray starting inside means the top is higher than
    // the lift), walkable, and above the feet.
    const Contact& blocker = *flat.blocker;
    const glm::dvec3 inward = -glm::normalize(horizontal(blocker.normal));
    const glm::dvec3 lifted_feet = feet(start) + up * lift;
    const glm::dvec3 probe = blocker.point + up * glm::dot(lifted_feet - blocker.point, up) +
                             inward * static_cast<double>(autostep->min_width);
    const auto top = world.cast_ray(probe, -up, lift, true);
    if (!top || top->distance <= min_step_gain || !walkable(top->normal)) {
        return std::nullopt;
    }

    Path stepped = slide_along(start + up * lift, wanted);
    const auto landing = cast(stepped.position, -up, lift + std::max(-glm::dot(desired, up), 0.0));
    if (!landing) {
        return std::nullopt;
    }
    stepped.position -= up * landing->distance;
    if (glm::length(horizontal(stepped.position - start)) <= flat_progress + min_step_gain) {
        return std::nullopt;
    }

    // Report what the lifted path touched, less the risers and edges it climbed: the climb is
    // the point of the step, and reporting them would stop a body walking up stairs.
    Path result;
    result.position = stepped.position;
    const auto keep = [&](const Contact& contact) {
        const bool climbed =
            !walkable(contact.normal) && glm::dot(contact.point - feet(start), up) <= lift + offset;
        if (!climbed) {
            result.add(contact);
        }
    };
    if (lift_hit) {
        keep(contact_of(*lift_hit));
    }
    for (const Contact& contact : stepped.touched()) {
        keep(contact);
    }
    keep(contact_of(*landing));
    return result;
}

bool finite_options(const MoveOptions& o) {
    return finite(o.up) && std::isfinite(o.offset) && std::isfinite(o.max_slope_climb_angle) &&
           std::isfinite(o.min_slope_slide_angle) && std::isfinite(o.normal_nudge_factor) &&
           (!o.autostep ||
            (std::isfinite(o.autostep->max_height) && std::isfinite(o.autostep->min_width))) &&
           (!o.snap_to_ground || std::isfinite(*o.snap_to_ground));
}

}  // namespace

MoveResult move_character(const CollisionWorld& world, const Capsule& capsule, glm::vec3 position,
                          glm::vec3 desired, const MoveOptions& options) {
    MoveResult result;
    const auto body = detail::to_capsule(capsule);
    if (!body || !finite(position) || !finite(desired) || !finite_options(options)) {
        return result;
    }
    const double up_length = glm::length(glm::dvec3{options.up});
    if (up_length == 0.0) {
        return result;
    }

    const double offset = std::max(static_cast<double>(options.offset), 0.0);
    const double climb_angle =
        std::clamp(static_cast<double>(options.max_slope_climb_angle), 0.0, max_slope_angle);
    const double slide_angle =
        std::clamp(static_cast<double>(options.min_slope_slide_angle), 0.0, max_slope_angle);
    Mover mover{
        .world = detail::WorldAccess::impl(world),
        .body = *body,
        .skin = {body->radius + offset, body->half_segment},
        .up = glm::dvec3{options.up} / up_length,
        .offset = offset,
        .slide = options.slide,
        .climb_cos = std::cos(climb_angle),
        .climb_sin = std::sin(climb_angle),
        .slide_cos = std::cos(slide_angle),
        .nudge = std::max(static_cast<double>(options.normal_nudge_factor), 0.0),
        .autostep = std::nullopt,
        .snap = std::nullopt,
    };
    if (options.autostep && options.autostep->max_height > 0.0f) {
        mover.autostep =
            Autostep{options.autostep->max_height, std::max(options.autostep->min_width, 0.0f)};
    }
    if (options.snap_to_ground && *options.snap_to_ground > 0.0f) {
        mover.snap = *options.snap_to_ground;
    }

    const glm::dvec3 origin{position};
    const glm::dvec3 start = mover.depenetrate(origin, result.contacts);
    const glm::dvec3 motion{desired};
    Path path = mover.slide_along(start, motion);
    bool stepped = false;
    if (auto step = mover.step_up(start, motion, path)) {
        path = *step;
        stepped = true;
    }
    if (mover.snap && !stepped) {
        // Sliding down, so that a body rolling over a stair nosing too steep to stand on still
        // reaches the tread below; kept only if it ends on walkable ground.
        const Path snapped = mover.slide_along(path.position, -mover.up * *mover.snap);
        if (snapped.count > 0 && mover.walkable(snapped.contacts[snapped.count - 1].normal)) {
            for (const Contact& contact : snapped.touched()) {
                path.add(contact);
            }
            path.position = snapped.position;
        }
    }
    for (const Contact& contact : path.touched()) {
        result.contacts.push_back(
            {mover.world.id(contact.index), glm::vec3{contact.point}, glm::vec3{contact.normal}});
    }
    result.translation = glm::vec3{path.position - origin};
    return result;
}

}  // namespace engine::collision
