// CPU time of one frame of the offline playground without rendering: the whole client run
// headless (input, fixed steps, camera, hands, read-outs, UI layout and draw list). The frame
// time with the software renderer comes from bench/playground_frame_time.sh.
#include <benchmark/benchmark.h>

#include "headless_client.hpp"

namespace {

void BM_PlaygroundFrameHeadless(benchmark::State& state) {
    engine::app::App app;
    bench::build_headless_client(app,
                                 {"--playground", "--movement-tuning", "client/movement.toml"});
    for (int i = 0; i < 120; ++i) {
        app.update(16'666'666);
    }
    for (auto _ : state) {
        app.update(16'666'666);
    }
}
BENCHMARK(BM_PlaygroundFrameHeadless)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
