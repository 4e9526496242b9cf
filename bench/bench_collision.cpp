// Collision query costs: a ray, a capsule cast, an overlap, a character move and one full
// movement step's worth of queries, on the playground course and on a generated map of
// 10,000 boxes. Google Benchmark prints the time per query in microseconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/collision/character_move.hpp"
#include "engine/collision/collision_world.hpp"

namespace {

using namespace engine::collision;

// A box as a map lays it out: footprint centre, the height of its bottom, sizes, and a tilt
// about x around its centre.
struct MapBox {
    float x, z, base_y, size_x, size_z, height, angle_degrees;
};

Box to_box(const MapBox& b) {
    return {.center = {b.x, b.base_y + b.height / 2, b.z},
            .rotation = glm::angleAxis(glm::radians(b.angle_degrees), glm::vec3{1, 0, 0}),
            .half_extents = {b.size_x / 2, b.height / 2, b.size_z / 2}};
}

// The playground course: blocks, walls, ramps, platforms, a staircase, posts and a tunnel.
std::vector<MapBox> course_boxes() {
    std::vector<MapBox> boxes = {
        {0, 0, -1, 180, 180, 1, 0},
        {-12, -6, 0, 2, 2, 0.5f, 0},
        {-8, -6, 0, 2, 2, 0.8f, 0},
        {-4, -6, 0, 2, 2, 1.1f, 0},
        {0, -6, 0, 2, 2, 1.4f, 0},
        {4, -6, 0, 2, 2, 1.7f, 0},
        {8, -6, 0, 2, 2, 2, 0},
        {12, -6, 0, 2, 2, 2.3f, 0},
        {-12, -18, 0, 3, 2, 2.5f, 0},
        {-6, -18, 0, 3, 2, 3.5f, 0},
        {0, -18, 0, 3, 2, 4.5f, 0},
        {6, -18, 0, 3, 2, 5.5f, 0},
        {12, -18, 0, 3, 2, 7, 0},
        {-24, 0.0174f, 0.1984f, 4, 8, 0.5f, 10},
        {-24, -5.8785f, 0, 4, 4, 1.3892f, 0},
        {-30, 0.1557f, 0.8832f, 4, 8, 0.5f, 20},
        {-30, -5.5175f, 0, 4, 4, 2.7362f, 0},
        {-36, 0.4109f, 1.5335f, 4, 8, 0.5f, 30},
        {-36, -4.9282f, 0, 4, 4, 4, 0},
        {-42, 0.7751f, 2.1296f, 4, 8, 0.5f, 40},
        {-42, -4.1284f, 0, 4, 4, 5.1423f, 0},
        {-30, 13.5f, 0, 3, 2, 0.75f, 0},
    };
    for (const float z : {16.0f, 21.0f, 27.0f, 34.0f, 42.0f, 51.0f, 61.0f, 72.0f}) {
        boxes.push_back({-30, z, 0, 3, 3, 1.5f, 0});
    }
    for (int i = 0; i < 32; ++i) {
        boxes.push_back({30, -27.2f - 0.4f * static_cast<float>(i), 0, 4, 0.4f,
                         0.25f * static_cast<float>(i + 1), 0});
    }
    const std::vector<MapBox> rest = {
        {30, -45, 0, 6, 10, 8, 0},
        {38, -18.899f, 0.9608f, 6, 14, 0.5f, 12},
        {38, -31.2567f, 4.9688f, 6, 12.0422f, 0.5f, 25},
        {38, -39.608f, 0, 6, 6, 8, 0},
        {34, -45, 7.5f, 4, 6, 0.5f, 0},
        {16, 2, 0, 0.8f, 0.8f, 3, 0},
        {19, -2, 0, 0.8f, 0.8f, 3, 0},
        {16, -6, 0, 0.8f, 0.8f, 3, 0},
        {19, -10, 0, 0.8f, 0.8f, 3, 0},
        {16, -14, 0, 0.8f, 0.8f, 3, 0},
        {19, -18, 0, 0.8f, 0.8f, 3, 0},
        {16, -22, 0, 0.8f, 0.8f, 3, 0},
        {19, -26, 0, 0.8f, 0.8f, 3, 0},
        {18, 22, 0, 1, 8, 9, 0},
        {22.5f, 22, 0, 1, 8, 9, 0},
        {-2.5f, 24, 0, 1, 14, 1.3f, 0},
        {2.5f, 24, 0, 1, 14, 1.3f, 0},
        {0, 24, 1.3f, 6, 14, 0.4f, 0},
    };
    boxes.insert(boxes.end(), rest.begin(), rest.end());
    for (MapBox& b : boxes) {
        b.x += 90;
        b.z += 90;
    }
    return boxes;
}

// A raid-sized map: a ground slab and `count` boxes of assorted sizes, a fifth of them tilted
// like ramps, scattered over a square of `size` metres.
std::vector<MapBox> generated_boxes(int count, float size) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> place(0.0f, size);
    std::uniform_real_distribution<float> extent(0.5f, 6.0f);
    std::uniform_real_distribution<float> tall(0.3f, 8.0f);
    std::uniform_real_distribution<float> tilt(5.0f, 35.0f);
    std::vector<MapBox> boxes = {{size / 2, size / 2, -1, size, size, 1, 0}};
    for (int i = 0; i < count; ++i) {
        const bool ramp = i % 5 == 0;
        boxes.push_back({place(rng), place(rng), ramp ? 0.5f : 0.0f, extent(rng), extent(rng),
                         ramp ? 0.5f : tall(rng), ramp ? tilt(rng) : 0.0f});
    }
    return boxes;
}

constexpr float radius = 0.35f;
constexpr float half_height = 0.85f;
const Capsule body{.radius = radius, .half_segment = half_height - radius};

struct Scene {
    CollisionWorld world;
    std::vector<glm::vec3> feet;  // free standing spots, 0.02 above the ground
    std::vector<glm::vec3> facing;

    Scene(const std::vector<MapBox>& boxes, float lo, float hi) {
        for (const MapBox& b : boxes) {
            world.add_box(to_box(b));
        }
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> place(lo, hi);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
        while (feet.size() < 1024) {
            const glm::vec3 above{place(rng), 20.0f, place(rng)};
            const auto ground = world.cast_ray(above, {0, -1, 0}, 30.0f);
            if (!ground || ground->normal.y < 0.7f) {
                continue;
            }
            const glm::vec3 spot = ground->point + glm::vec3{0, 0.03f, 0};
            if (world.intersects_capsule(body, spot + glm::vec3{0, half_height, 0})) {
                continue;
            }
            feet.push_back(spot);
            const float yaw = turn(rng);
            facing.push_back({-std::sin(yaw), 0.0f, -std::cos(yaw)});
        }
    }
};

const Scene& course() {
    static const Scene scene(course_boxes(), 50.0f, 130.0f);
    return scene;
}

const Scene& large_map() {
    static const Scene scene(generated_boxes(10000, 400.0f), 0.0f, 400.0f);
    return scene;
}

MoveOptions walking() {
    return {.offset = 0.02f,
            .autostep = Autostep{.max_height = 0.4f, .min_width = 0.2f},
            .max_slope_climb_angle = glm::radians(50.0f),
            .min_slope_slide_angle = glm::radians(50.0f),
            .snap_to_ground = 0.25f};
}

// The questions a movement step asks, in the order and shape the game asks them.
void movement_step(const Scene& scene, std::size_t i) {
    const glm::vec3 feet = scene.feet[i];
    const glm::vec3 f = scene.facing[i];
    const glm::vec3 centre = feet + glm::vec3{0, half_height, 0};
    benchmark::DoNotOptimize(scene.world.cast_capsule(body, centre, {0, -1, 0}, 0.14f, {false}));
    benchmark::DoNotOptimize(scene.world.cast_ray(feet + glm::vec3{0, 0.3f, 0}, {0, -1, 0}, 0.6f));
    benchmark::DoNotOptimize(scene.world.cast_ray(feet + glm::vec3{0, 1.02f, 0}, f, 0.8f));
    benchmark::DoNotOptimize(
        scene.world.cast_ray(feet + glm::vec3{0, 1.4f, 0} + f * 0.8f, {0, -1, 0}, 1.2f));
    const Capsule thin{.radius = 0.95f * radius, .half_segment = 0.85f - 0.95f * radius - 0.02f};
    for (const float up : {0.87f, 0.52f, 0.87f}) {
        benchmark::DoNotOptimize(
            scene.world.intersects_capsule(thin, feet + f * 0.5f + glm::vec3{0, up, 0}));
    }
    benchmark::DoNotOptimize(move_character(scene.world, body, centre, f * 0.05f, walking()));
}

using SceneOf = const Scene& (*)();

template <class Query>
void run(benchmark::State& state, SceneOf scene_of, Query&& query) {
    const Scene& scene = scene_of();
    std::size_t i = 0;
    for (auto _ : state) {
        query(scene, i);
        i = (i + 1) % scene.feet.size();
    }
}

void ray(benchmark::State& state, SceneOf scene) {
    run(state, scene, [](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(
            s.world.cast_ray(s.feet[i] + glm::vec3{0, 1.02f, 0}, s.facing[i], 0.8f));
    });
}

void capsule_cast(benchmark::State& state, SceneOf scene) {
    run(state, scene, [](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(s.world.cast_capsule(
            body, s.feet[i] + glm::vec3{0, half_height, 0}, {0, -1, 0}, 0.14f, {false}));
    });
}

void overlap(benchmark::State& state, SceneOf scene) {
    run(state, scene, [](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(
            s.world.intersects_capsule(body, s.feet[i] + glm::vec3{0, half_height, 0}));
    });
}

void move(benchmark::State& state, SceneOf scene) {
    run(state, scene, [](const Scene& s, std::size_t i) {
        benchmark::DoNotOptimize(move_character(s.world, body,
                                                s.feet[i] + glm::vec3{0, half_height, 0},
                                                s.facing[i] * 0.05f, walking()));
    });
}

void full_step(benchmark::State& state, SceneOf scene) {
    run(state, scene, movement_step);
}

}  // namespace

BENCHMARK_CAPTURE(ray, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capsule_cast, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(overlap, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(move, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(full_step, course, course)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ray, map_10000, large_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capsule_cast, map_10000, large_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(overlap, map_10000, large_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(move, map_10000, large_map)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(full_step, map_10000, large_map)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
