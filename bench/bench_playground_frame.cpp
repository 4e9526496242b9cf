// CPU time of one frame of the offline playground without rendering: the whole client run
// headless (input, fixed steps, camera, hands, read-outs, UI layout and draw list). The frame
// time with the software renderer comes from bench/playground_frame_time.sh.
#include <benchmark/benchmark.h>

#include "client_app.hpp"

namespace {

void BM_PlaygroundFrameHeadless(benchmark::State& state) {
    const std::vector<std::string> args = {"--playground", "--movement-tuning",
                                           "client/movement.toml"};
    auto plan = harrowfen_client::plan_startup(args);
    engine::app::App app;
    harrowfen_client::build_client(app, std::get<harrowfen_client::StartupPlan>(plan),
                                   harrowfen_client::Display::Headless);
    app.update(0);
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
