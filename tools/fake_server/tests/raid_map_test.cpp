// The raid map is closed: the client's own body, on the map as the client collides with it, runs,
// sprints, slides, jumps, climbs, kicks off and reaches for ledges at each wall, from the ground
// and from the highest thing that stands near the wall, and never gets past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "game.hpp"
#include "map_plan.hpp"
#include "movement/controller.hpp"

namespace fake = harrowfen_fake_server;
namespace hs = harrowfen_shared;
using namespace harrowfen_client::movement;

namespace {

constexpr float dt = 1.0f / 120.0f;

const MovementTuning& tuning() {
    return built_in_tuning();
}

// One wall, by the way out of the map through it; its inner face stands `face` metres from the
// map's centre that way.
struct Wall {
    const char* name;
    glm::vec3 out;
};
const Wall walls[] = {
    {"west", {-1, 0, 0}}, {"east", {1, 0, 0}}, {"north", {0, 0, -1}}, {"south", {0, 0, 1}}};

// Beyond the longest jump a body makes from the course's highest top (8 m) at the speed cap:
// what stands further from a wall cannot lend it height there.
constexpr float near_wall = 30;

float yaw_facing(glm::vec3 direction) {
    return std::atan2(-direction.x, -direction.z);
}

// The highest box (the floor and the walls left out) within `near_wall` of the wall's inner face,
// the nearest of equally high ones, as the middle of the top of its side nearest the wall, half
// a metre in; nothing when none is.
std::optional<glm::vec3> highest_near(const hs::MapLayout& layout, const Wall& wall, float face) {
    const glm::vec3 centre{layout.size / 2, 0, layout.size / 2};
    std::optional<glm::vec3> best;
    float best_gap = near_wall;
    for (const hs::MapBox& box : layout.boxes) {
        if (box.size_x >= layout.size || box.size_z >= layout.size) {
            continue;  // the floor and the walls
        }
        // The box's bounds, tilted as it stands.
        const auto placed = harrowfen_client::map_render::place_box(box);
        const glm::mat3 turn = glm::mat3_cast(placed.rotation);
        glm::vec3 half{0.0f};
        for (int axis = 0; axis < 3; ++axis) {
            half += glm::abs(turn[axis]) * placed.half_extents[axis];
        }
        const float reach = glm::dot(glm::abs(wall.out), half);
        const float gap = face - (glm::dot(placed.center - centre, wall.out) + reach);
        const float top = placed.center.y + half.y;
        if (gap < near_wall && (!best || top > best->y || (top == best->y && gap < best_gap))) {
            best = glm::vec3(placed.center.x, top, placed.center.z) + wall.out * (reach - 0.5f);
            best_gap = gap;
        }
    }
    return best;
}

enum class RunUp { Walk, Sprint, Slide };

// One try at a wall: from `start`, facing `yaw`, run up, jump once within `take_off` of the
// wall's face, keep W held into the climb and the ledge reach, and kick off the wall after
// `kick_after` steps of climbing (never when unset; the climb's last step is the highest kick),
// still holding W to drift back to it.
struct Attempt {
    glm::vec3 start;
    float yaw;
    RunUp run_up;
    float take_off;
    std::optional<int> kick_after;
};

struct Seen {
    bool past = false;          // the feet beyond a wall's inner face, or below the ground
    float highest_at_wall = 0;  // feet, within a metre and a body of a wall's face
    bool climbed = false;
    bool mantled = false;
};

void attempt(const engine::collision::CollisionWorld& world, const hs::MapLayout& layout,
             const Wall& wall, float face, const Attempt& a, Seen& seen) {
    const glm::vec3 centre{layout.size / 2, 0, layout.size / 2};
    const float low = fake::raid_wall_thickness;
    const float high = layout.size - fake::raid_wall_thickness;
    Character body = Character::spawned(a.start, a.yaw, tuning());
    bool jumped = false;
    int climbing = 0;
    // Long enough to reach the wall, climb it and come down.
    const float distance = face - glm::dot(a.start - centre, wall.out);
    const float speed =
        a.run_up == RunUp::Walk ? tuning().ground.walk_speed : tuning().ground.sprint_speed;
    const auto steps = static_cast<int>((distance / speed + 2.5f) / dt);
    for (int step = 0; step < steps; ++step) {
        const float to_face = face - glm::dot(body.position - centre, wall.out);
        MoveInput in;
        in.yaw = body.yaw;
        in.forward = 1;
        in.sprint = a.run_up != RunUp::Walk;
        in.crouch = a.run_up == RunUp::Slide && !jumped && to_face < a.take_off + 2.5f;
        const bool grounded = std::holds_alternative<Grounded>(body.state) ||
                              std::holds_alternative<Sliding>(body.state);
        if (!jumped && grounded && to_face <= a.take_off) {
            in.jump = jumped = true;
        }
        if (std::holds_alternative<WallClimbing>(body.state)) {
            seen.climbed = true;
            in.jump = a.kick_after && climbing++ == *a.kick_after;
        }
        seen.mantled |= std::holds_alternative<Mantling>(body.state);
        ASSERT_TRUE(advance_body(world, body, in, tuning(), dt));
        const glm::vec3 p = body.position;
        seen.past |= p.x < low || p.x > high || p.z < low || p.z > high || p.y < -0.5f;
        if (to_face < 1 + tuning().body.radius) {
            seen.highest_at_wall = std::max(seen.highest_at_wall, p.y);
        }
    }
}

}  // namespace

TEST(RaidMap, NoBodyGetsPastItsWalls) {
    const hs::MapLayout layout = fake::raid_layout(hs::MapKind::Raid);
    const auto world = harrowfen_client::map_render::collision_world_of(layout);
    const glm::vec3 centre{layout.size / 2, 0, layout.size / 2};
    const float face = layout.size / 2 - fake::raid_wall_thickness;
    bool tried_from_a_top = false;
    for (const Wall& wall : walls) {
        SCOPED_TRACE(wall.name);
        const glm::vec3 along{-wall.out.z, 0, wall.out.x};
        // 6.5 m out from the face, in the wall's middle and 3 m from one end (each wall's start
        // is at another corner), on the ground; from a top near the wall, also a jump off it.
        struct Start {
            glm::vec3 feet;
            std::vector<float> take_offs;
        };
        const std::vector<float> take_offs = {0.3f, 0.8f, 1.4f, 2.2f, 3.2f};
        std::vector<Start> starts;
        for (const float offset : {0.0f, face - 3}) {
            starts.push_back({centre + wall.out * (face - 6.5f) + along * offset, take_offs});
        }
        if (const auto top = highest_near(layout, wall, face)) {
            const float distance = face - glm::dot(*top - centre, wall.out);
            starts.push_back({*top + glm::vec3(0, 0.02f, 0), take_offs});
            starts.back().take_offs.push_back(distance - 0.2f);
            tried_from_a_top = true;
        }
        Seen seen;
        for (const Start& start : starts) {
            // Straight at it, and turned either way as far as a climb still starts.
            for (const float turn : {0.0f, 34.0f, -34.0f}) {
                const float yaw = yaw_facing(wall.out) + glm::radians(turn);
                for (const RunUp run_up : {RunUp::Walk, RunUp::Sprint, RunUp::Slide}) {
                    for (const float take_off : start.take_offs) {
                        for (const std::optional<int> kick :
                             {std::optional<int>{}, std::optional<int>{71}}) {
                            attempt(world, layout, wall, face,
                                    {start.feet, yaw, run_up, take_off, kick}, seen);
                            const glm::vec3 at = start.feet;
                            ASSERT_FALSE(seen.past)
                                << "from (" << at.x << ", " << at.y << ", " << at.z << "), turned "
                                << turn << " degrees, take-off " << take_off;
                        }
                    }
                }
            }
        }
        EXPECT_TRUE(seen.climbed) << "the tries reached the wall and climbed it";
        EXPECT_FALSE(seen.mantled) << "no ledge within reach on a wall";
        // A mantle from the highest the feet got at the wall (4.78 m) would take a ledge no
        // higher than 6.14 m: the walls leave a clear margin above that.
        constexpr float margin = 4;
        EXPECT_GT(
            fake::raid_wall_height - (seen.highest_at_wall + tuning().mantle.max_ledge_height),
            margin)
            << "highest feet at the wall: " << seen.highest_at_wall;
    }
    EXPECT_TRUE(tried_from_a_top) << "the course's far platforms stand near the south wall";
}
