// CPU time of hideout frames without rendering: the whole client run headless on the Hideout
// screen (menus, button colours, picking, UI layout and draw list), with a stash of `items`
// items, the pointer over the stash. ProfileArrives is the frame in which a new profile has just
// been stored in the session, as the network event handler stores it (the cards are rebuilt);
// StandingStill is a later frame in which nothing changes; Wheel is a frame with one turn of the
// wheel down the stash. 65,025 items is a full 255 x 255 stash, the most the wire allows.
// PartyArrives is the frame in which a PartyUpdated of `members` members (the player leading, the
// others not ready) is handled as it comes from the server link; its counters are the median and
// the slowest of the 20 frames after it (later_ms, later_max_ms), the median with the wheel
// turning over the member list (wheel_ms), the median of frames in which the session changes but
// the party does not (session_ms), and the resident memory the party added (added_mib).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/state.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "headless_client.hpp"
#include "menus/menus.hpp"
#include "net/bridge.hpp"
#include "session.hpp"

namespace {

using harrowfen_client::session::Session;
using harrowfen_shared::ItemInstance;
using harrowfen_shared::PlayerProfile;

constexpr engine::app::Nanos frame = 16'666'666;

// A square stash of `items` items of a few kinds, and a backpack of two; `moved` swaps the
// first stash item into the backpack, as a click would.
PlayerProfile profile(std::uint32_t items, bool moved) {
    PlayerProfile p{.profile_id = "p-1", .display_name = "Bench"};
    p.stash.columns = 255;
    p.stash.rows = 255;
    p.backpack.columns = 4;
    p.backpack.rows = 2;
    const std::array<std::pair<const char*, std::uint32_t>, 5> kinds = {
        {{"pistol", 1}, {"ammo_9mm", 30}, {"bandage", 1}, {"medkit", 1}, {"rusty_key", 3}}};
    for (std::uint32_t i = 0; i < items; ++i) {
        const auto& [id, quantity] = kinds[i % kinds.size()];
        p.stash.items.push_back(ItemInstance{.instance_id = i + 1,
                                             .item_id = id,
                                             .x = static_cast<std::uint8_t>(i % 255),
                                             .y = static_cast<std::uint8_t>(i / 255),
                                             .quantity = quantity});
    }
    p.backpack.items.push_back(ItemInstance{.instance_id = 1'000'000, .item_id = "rifle"});
    if (moved && !p.stash.items.empty()) {
        p.backpack.items.push_back(p.stash.items.front());
        p.stash.items.erase(p.stash.items.begin());
    }
    return p;
}

// The 5 items of an ordinary stash, and a full one.
void stash_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(5)->Arg(65'025)->ArgName("items")->Unit(benchmark::kMicrosecond);
}

struct Hideout {
    engine::app::App app;
    std::array<PlayerProfile, 2> profiles;

    explicit Hideout(std::uint32_t items) : profiles{profile(items, false), profile(items, true)} {
        bench::build_headless_client(app, {"--name", "Bench"});
        Session& session = *app.world().resource_mut<Session>();
        session.player_id = 7;
        session.profile = profiles[0];
        engine::app::request_state(app.world(), harrowfen_client::session::Screen::Hideout);
        app.update(frame);
        const auto panel = app.world().single<harrowfen_client::menus::InventoryPanel>();
        const auto stash = app.world().children_of(*panel).front();
        const engine::draw::Rect card = app.world().get<engine::ui::ComputedNode>(stash)->rect;
        input(engine::window::CursorMovedEvent{(card.min + card.max) * 0.5f});
        app.update(frame);
        app.update(frame);
    }
    void input(engine::window::InputEvent event) {
        app.world().resource_mut<engine::window::InputEvents>()->push(std::move(event));
    }
};

void BM_HideoutStandingStill(benchmark::State& state) {
    Hideout hideout(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        hideout.app.update(frame);
    }
    state.counters["entities"] = static_cast<double>(hideout.app.world().entity_count());
}
BENCHMARK(BM_HideoutStandingStill)->Apply(stash_sizes);

void BM_HideoutProfileArrives(benchmark::State& state) {
    Hideout hideout(static_cast<std::uint32_t>(state.range(0)));
    std::size_t next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        hideout.app.world().resource_mut<Session>()->profile = hideout.profiles[next];
        next = 1 - next;
        state.ResumeTiming();
        hideout.app.update(frame);
    }
}
BENCHMARK(BM_HideoutProfileArrives)->Apply(stash_sizes);

void BM_HideoutWheel(benchmark::State& state) {
    Hideout hideout(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        hideout.input(engine::window::MouseWheelEvent{{0.0f, -1.0f}});
        hideout.app.update(frame);
    }
}
BENCHMARK(BM_HideoutWheel)->Apply(stash_sizes);

// Resident memory of this process, MiB.
double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    double size = 0;
    double resident = 0;
    statm >> size >> resident;
    return resident * 4096.0 / (1024.0 * 1024.0);
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PartyArrives(benchmark::State& state) {
    const auto members = static_cast<std::uint32_t>(state.range(0));
    std::vector<double> later;
    std::vector<double> later_max;
    std::vector<double> wheel;
    std::vector<double> session;
    std::vector<double> added;
    for (auto _ : state) {
        state.PauseTiming();
        Hideout hideout(5);
        auto [bridge, ends] = harrowfen_client::net::make_bridge();
        hideout.app.insert_resource(std::move(bridge));
        harrowfen_shared::PartyLobbyView party{.code = "QK7X2M", .leader_id = 7, .max_members = 4};
        party.members.reserve(members);
        party.members.push_back({7, "Bench", false});
        for (std::uint32_t id = 8; party.members.size() < members; ++id) {
            std::string name = "P";  // appended, as GCC 12 sees a false overlap in "P" + ...
            name += std::to_string(id);
            party.members.push_back({id, std::move(name), false});
        }
        const double before = resident_mib();
        ends.events.push(
            harrowfen_client::net::NetworkEvent{harrowfen_client::net::NetworkEvent::Received{
                harrowfen_shared::server_message::PartyUpdated{std::move(party)}}});
        const auto timed = [&] {
            const auto start = std::chrono::steady_clock::now();
            hideout.app.update(frame);
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                .count();
        };
        state.ResumeTiming();
        hideout.app.update(frame);
        state.PauseTiming();
        std::vector<double> times(20);
        std::generate(times.begin(), times.end(), timed);
        later.push_back(median_of(times));
        later_max.push_back(*std::max_element(times.begin(), times.end()));
        added.push_back(resident_mib() - before);
        const auto panel = hideout.app.world().single<harrowfen_client::menus::PartyPanel>();
        const engine::draw::Rect card =
            hideout.app.world()
                .get<engine::ui::ComputedNode>(hideout.app.world().children_of(*panel).front())
                ->rect;
        hideout.input(engine::window::CursorMovedEvent{{card.min.x + 40.0f, card.min.y + 120.0f}});
        std::generate(times.begin(), times.end(), [&] {
            hideout.input(engine::window::MouseWheelEvent{{0.0f, -1.0f}});
            return timed();
        });
        wheel.push_back(median_of(times));
        std::generate(times.begin(), times.end(), [&] {
            hideout.app.world().resource_mut<Session>()->status += "x";
            return timed();
        });
        session.push_back(median_of(times));
        state.ResumeTiming();
    }
    state.counters["later_ms"] = median_of(later);
    state.counters["later_max_ms"] = median_of(later_max);
    state.counters["wheel_ms"] = median_of(wheel);
    state.counters["session_ms"] = median_of(session);
    state.counters["added_mib"] = median_of(added);
}
BENCHMARK(BM_PartyArrives)
    ->Arg(4)
    ->Arg(5'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->ArgName("members")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
