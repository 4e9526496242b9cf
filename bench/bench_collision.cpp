// Collision query costs: a ray, a capsule cast, an overlap, a character move and the probes of
// one movement step, on the playground course and on a generated map of 10,000 boxes; and what
// turning a layout into its map plan and its collision world costs, as a raid does for each map
// the server sends. Google Benchmark prints the time per query in microseconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/collision/character_move.hpp"
#include "engine/collision/collision_world.hpp"
#include "generated_map.hpp"
#include "harrowfen/map_layout.hpp"
#include "map_render.hpp"
#include "movement/controller.hpp"

namespace {

using namespace engine::collision;
using harrowfen_client::movement::built_in_tuning;
using harrowfen_client::movement::Character;
using harrowfen_client::movement::MovementTuning;
using harrowfen_client::movement::probe_world;

// Lengths of the standing body. The straight half is 0.85 - 0.35 = 0.5, so the capsule is 1.7 tall
// with its caps, and its centre sits half_height above the feet. That is why the capsule queries
// below add half_height to a foot position.
constexpr float radius = 0.35f;
constexpr float half_height = 0.85f;
const Capsule body{.radius = radius, .half_segment = half_height - radius};

using LayoutOf = const harrowfen_shared::MapLayout& (*)();

// Built on the first call and shared afterwards. Benchmarks receive the function, not the layout,
// so one left out by a filter does not pay for it.
const harrowfen_shared::MapLayout& course_layout() {
    static const harrowfen_shared::MapLayout layout = harrowfen_shared::MapLayout::playground();
    return layout;
}

const harrowfen_shared::MapLayout& large_layout() {
    static const harrowfen_shared::MapLayout layout =
        bench::generated_map(10000, 400.0f, 2024, true);
    return layout;
}

// A world with the places to query it from. The three lists are parallel: index i names the same
// spot, direction and body in each, so an entry must be added to all of them together.
struct Scene {
    CollisionWorld world;
    std::vector<glm::vec3> feet;  // free standing spots, 0.02 above the ground
    std::vector<glm::vec3> facing;
    std::vector<Character> bodies;  // standing at feet, turned to facing

    Scene(const harrowfen_shared::MapLayout& layout, float lo, float hi)
        : world(harrowfen_client::map_render::collision_world_of(layout)) {
        // The fixed seed repeats the same spots in each run with the same standard library, which
        // keeps timings comparable.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> place(lo, hi);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
        // Rejected candidates do not count, so the range from lo to hi must contain free ground or
        // the loop does not end.
        while (feet.size() < 1024) {
            // Braces evaluate left to right, so x is drawn before z. The ray starts at height 20
            // and reaches down to -10, and the top of a box counts as ground as much as the floor
            // does.
            const glm::vec3 above{place(rng), 20.0f, place(rng)};
            const auto ground = world.cast_ray(above, {0, -1, 0}, 30.0f);
            // Skips a miss and any surface steeper than about 45.6 degrees, where the upward part
            // of the normal falls below 0.7.
            if (!ground || ground->normal.y < 0.7f) {
                continue;
            }
            const glm::vec3 spot = ground->point + glm::vec3{0, 0.03f, 0};
            // The 0.03 lift keeps the capsule clear of the flat ground beneath it. On a broad
            // slope this test is stricter than the normal check: 0.38 times the cosine must exceed
            // 0.35, so slopes above about 23 degrees drop out.
            if (world.intersects_capsule(body, spot + glm::vec3{0, half_height, 0})) {
                continue;
            }
            feet.push_back(spot);
            const float yaw = turn(rng);
            // A level unit vector: yaw 0 faces -z, and a quarter turn faces -x.
            facing.push_back({-std::sin(yaw), 0.0f, -std::cos(yaw)});
            bodies.push_back(Character::spawned(spot, yaw, built_in_tuning()));
        }
    }
};

const Scene& course() {
    static const Scene scene(course_layout(), 50.0f, 130.0f);
    return scene;
}

const Scene& large_map() {
    static const Scene scene(large_layout(), 0.0f, 400.0f);
    return scene;
}

// Both slope limits are 50 degrees, passed in radians (about 0.873). The offset of 0.02 is less
// than the 0.03 by which the spots are lifted.
MoveOptions walking() {
    return {.offset = 0.02f,
            .autostep = Autostep{.max_height = 0.4f, .min_width = 0.2f},
            .max_slope_climb_angle = glm::radians(50.0f),
            .min_slope_slide_angle = glm::radians(50.0f),
            .snap_to_ground = 0.25f};
}

using SceneOf = const Scene& (*)();

template <class Query>
void run(benchmark::State& state, SceneOf scene_of, Query&& query) {
    // Fetched before the loop, so building the scene on first use is not timed.
    const Scene& scene = scene_of();
    std::size_t i = 0;
    for (auto _ : state) {
        query(scene, i);
        // Stepping through the 1,024 spots averages over easy and crowded places; a run with fewer
        // iterations covers only the first of them.
        i = (i + 1) % scene.feet.size();
    }
}

// A short level ray from 1.02 above the feet, 0.8 long, in the direction the body faces.
void ray(benchmark::State& state, SceneOf scene) {
    run(state, scene, [](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(
            s.world.cast_ray(s.feet[i] + glm::vec3{0, 1.02f, 0}, s.facing[i], 0.8f));
    });
}

// Casts the standing capsule straight down by 0.14. On flat ground its bottom starts 0.03 up, so
// the cast has something to find.
void capsule_cast(benchmark::State& state, SceneOf scene) {
    run(state, scene, [](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(s.world.cast_capsule(
            body, s.feet[i] + glm::vec3{0, half_height, 0}, {0, -1, 0}, 0.14f, {false}));
    });
}

// The scene kept only spots where this same query found nothing, so this times the negative
// answer, with no first contact to stop at.
void overlap(benchmark::State& state, SceneOf scene) {
    run(state, scene, [](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(
            s.world.intersects_capsule(body, s.feet[i] + glm::vec3{0, half_height, 0}));
    });
}

// The result is discarded, so each call starts from an untouched spot and nothing drifts. A move
// of 0.05 per step is 6 units per second at 120 steps.
void move(benchmark::State& state, SceneOf scene) {
    run(state, scene, [](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(move_character(s.world, body,
                                                s.feet[i] + glm::vec3{0, half_height, 0},
                                                s.facing[i] * 0.05f, walking()));
    });
}

// The ground, wall, ledge and standing-room probes of one fixed step, as the game asks them; the
// whole step with its move is measured by bench_movement_step.
void probes(benchmark::State& state, SceneOf scene) {
    const MovementTuning& tuning = built_in_tuning();
    run(state, scene, [&tuning](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(probe_world(s.world, s.bodies[i], tuning));
    });
}

void plan(benchmark::State& state, LayoutOf layout_of) {
    // Taken before the loop so that generating the layout is not timed; destroying each finished
    // plan is.
    const harrowfen_shared::MapLayout& layout = layout_of();
    for (auto _ : state) {
        benchmark::DoNotOptimize(harrowfen_client::map_render::plan_map(layout));
    }
}

// Times the same call that fills a Scene's world, including the destruction of each result.
void build_world(benchmark::State& state, LayoutOf layout_of) {
    const harrowfen_shared::MapLayout& layout = layout_of();
    for (auto _ : state) {
        benchmark::DoNotOptimize(harrowfen_client::map_render::collision_world_of(layout));
    }
}

}  // namespace

BENCHMARK_CAPTURE(plan, course, course_layout)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build_world, course, course_layout)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plan, map_10000, large_layout)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build_world, map_10000, large_layout)->Unit(benchmark::kMicrosecond);
// The first "course" is only the label in the printed name; the second is the function returning
// the Scene. The queries take a scene function, whereas plan and build_world above take a layout
// function.
BENCHMARK_CAPTURE(ray, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capsule_cast, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(overlap, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(move, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(probes, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ray, map_10000, large_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capsule_cast, map_10000, large_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(overlap, map_10000, large_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(move, map_10000, large_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(probes, map_10000, large_map)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
