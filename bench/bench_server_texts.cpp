// CPU time of one hideout frame without rendering, the whole client run headless, with the texts
// a server sends of ordinary length (argument 0) or very long (argument 1): five notices of
// 1,000,000 characters, a survivor name, party code, member names and item names of 5,000. The
// notices are pushed again, outside the timed frame, whenever they expire. Besides the mean,
// prints the slowest frame (max_ms) and the median (median_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/app/state.hpp"
#include "headless_client.hpp"
#include "session.hpp"

namespace {

namespace hs = harrowfen_shared;

constexpr engine::app::Nanos frame = 16'666'666;

// `pattern` repeated to at least `length` bytes.
std::string repeated(const std::string& pattern, std::size_t length) {
    std::string out;
    while (out.size() < length) {
        out += pattern;
    }
    return out;
}

void BM_HideoutFrameWithServerTexts(benchmark::State& state) {
    const bool long_texts = state.range(0) != 0;
    const auto text = [&](const std::string& ordinary, std::size_t length) {
        return long_texts ? repeated(ordinary + " ", length) : ordinary;
    };
    engine::app::App app;
    bench::build_headless_client(app,
                                 {"--name", "Bench", "--movement-tuning", "client/movement.toml"});

    auto& session = *app.world().resource_mut<harrowfen_client::session::Session>();
    session.player_id = 1;
    hs::PlayerProfile profile{.display_name = text("Ann", 5000), .extractions = 3, .kills = 42};
    profile.stash.columns = 10;
    profile.stash.rows = 8;
    for (std::uint32_t i = 0; i < 12; ++i) {
        profile.stash.items.push_back(
            hs::ItemInstance{.instance_id = i + 1,
                             .item_id = text(i % 2 == 0 ? "pistol" : "relic", 5000),
                             .quantity = 1 + i % 3});
    }
    profile.backpack = profile.stash;
    profile.backpack.columns = 6;
    profile.backpack.rows = 4;
    session.profile = profile;
    session.party = hs::PartyLobbyView{.code = text("QK7X2M", 5000),
                                       .leader_id = 1,
                                       .members = {{1, text("Ann", 5000), true},
                                                   {2, text("Bob", 5000), true},
                                                   {3, text("Cy", 5000), false}},
                                       .max_members = 4};
    engine::app::request_state(app.world(), harrowfen_client::session::Screen::Hideout);
    app.update(frame);

    const std::string notice = text("The server has a great deal to say.", 1'000'000);
    std::vector<double> times;
    for (auto _ : state) {
        auto& notices = *app.world().resource_mut<harrowfen_client::session::Notices>();
        while (notices.entries.size() < harrowfen_client::session::max_notices) {
            notices.push(notice);
        }
        const auto start = std::chrono::steady_clock::now();
        app.update(frame);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1e3);
    }
    std::sort(times.begin(), times.end());
    state.counters["max_ms"] = times.back();
    state.counters["median_ms"] = times[times.size() / 2];
}
BENCHMARK(BM_HideoutFrameWithServerTexts)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
