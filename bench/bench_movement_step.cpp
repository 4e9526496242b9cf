// One fixed step of the first-person body (probes, the movement step, the move and the
// clipping) on the playground course and on a generated map of 10,000 boxes. The step budget
// at 120 Hz is 8.3 ms; the aim is under 10 us on the course and under 25 us with 10,000 boxes.
#include <benchmark/benchmark.h>

#include "engine/collision/collision_world.hpp"
#include "generated_map.hpp"
#include "harrowfen/map_layout.hpp"
#include "map_render.hpp"
#include "movement/controller.hpp"

namespace {

using namespace harrowfen_client::movement;
using engine::collision::CollisionWorld;

// Walks and sprints in a slow circle, jumping now and then, so every probe and the step-up and
// snap paths are exercised.
void run_steps(benchmark::State& state, const CollisionWorld& world, glm::vec3 start) {
    const MovementTuning& tuning = built_in_tuning();
    Character body = Character::spawned(start, 0.0f, tuning);
    int step = 0;
    for (auto _ : state) {
        MoveInput input;
        input.forward = 1.0f;
        input.sprint = (step / 240) % 2 == 0;
        input.jump = step % 180 == 0;
        body.yaw += 0.004f;
        input.yaw = body.yaw;
        advance_body(world, body, input, tuning, 1.0f / 120.0f);
        if (body.position.y < -30.0f || ++step % 2400 == 0) {
            body = Character::spawned(start, body.yaw, tuning);
        }
    }
}

void BM_StepOnPlayground(benchmark::State& state) {
    static const CollisionWorld world =
        harrowfen_client::map_render::collision_world_of(harrowfen_shared::MapLayout::playground());
    run_steps(state, world, {90.0f, 0.02f, 96.0f});
}
BENCHMARK(BM_StepOnPlayground)->Unit(benchmark::kMicrosecond);

void BM_StepOnTenThousandBoxes(benchmark::State& state) {
    static const CollisionWorld world = harrowfen_client::map_render::collision_world_of(
        bench::generated_map(10'000, 600.0f, 7, false));
    run_steps(state, world, {300.0f, 12.0f, 300.0f});
}
BENCHMARK(BM_StepOnTenThousandBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
