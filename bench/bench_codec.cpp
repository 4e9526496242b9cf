// Wire codec speed: a raid snapshot with 3 teammates and 100 zombies, and a raid join whose
// layout has 1,000 boxes, each encoded and decoded. Besides the time per message it prints
// bytes per second and `x_memcpy`, the time per message divided by the time of a memcpy of the
// same bytes (the floor no codec can beat).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "harrowfen/codec.hpp"

using namespace harrowfen_shared;

namespace {

// Every field comes from the loop index and fixed numbers, so each run encodes the same bytes and
// timings can be compared between builds.
ServerMessage snapshot_message() {
    RaidSnapshot snapshot{.time_remaining = 1510.25F, .health = 87.5F, .extraction_seconds = 4.5F};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto f = static_cast<float>(i);
        snapshot.teammates.push_back({.player_id = 1000 + i,
                                      .position = {40 + f, 0.85F, 52 - f},
                                      .yaw = 0.3F * f,
                                      .pitch = -0.1F,
                                      .velocity = {1.5F, 0, -2.25F},
                                      .pose = MovementPose::Sprinting});
    }
    // The indices run from 0 to 99, so x goes from 10 to 178.3 and z from 190 down to 61.3. The
    // first flag is set on 25 zombies and the second on 15, with both on 0, 28, 56 and 84, so all
    // four flag pairs occur.
    for (std::uint32_t i = 0; i < 100; ++i) {
        const auto f = static_cast<float>(i);
        snapshot.zombies.push_back({.zombie_id = 20000 + i,
                                    .x = 10 + 1.7F * f,
                                    .z = 190 - 1.3F * f,
                                    .yaw = 0.0625F * f,
                                    .state_flag = i % 4 == 0,
                                    .extra_flag = i % 7 == 0});
    }
    // The local is not used again, so moving it hands over the two lists instead of copying them.
    return server_message::Snapshot{.snapshot = std::move(snapshot)};
}

// The boxes make up most of the message; the short lists and strings after them bring the other
// element types of a join into the measurement.
ServerMessage raid_joined_message() {
    MapLayout layout{.kind = MapKind::Raid, .size = 400};
    for (std::uint32_t i = 0; i < 1000; ++i) {
        const auto f = static_cast<float>(i);
        // The kind cycles through 0 to 17, and 1,000 boxes make 55 full rounds plus 10, so kinds 0
        // to 9 occur once more than the rest. The cast is needed because braces reject narrowing
        // from 32 bits.
        layout.boxes.push_back({.kind = MapBoxKind{static_cast<std::uint8_t>(i % 18)},
                                .x = 5 + 0.39F * f,
                                .z = 395 - 0.37F * f,
                                .base_y = 0,
                                .size_x = 2 + 0.01F * f,
                                .size_z = 3,
                                .height = 2.5F,
                                .angle_degrees = i % 10 == 0 ? 15.0F : 0.0F});
    }
    for (std::uint32_t i = 0; i < 40; ++i) {
        layout.loot_containers.push_back({.container_id = i,
                                          .x = 10.0F * static_cast<float>(i),
                                          .z = 200,
                                          .loot_table = LootTable::Table1});
    }
    layout.extraction_zones = {
        {.name = "North Gate", .x = 200, .z = 10, .size_x = 8, .size_z = 4},
        {.name = "River Dock", .x = 390, .z = 220, .size_x = 6, .size_z = 6}};
    layout.spawn_points = {{20, 20}, {380, 20}, {20, 380}, {380, 380}};
    // The next id, 5, lies above the ids 1 to 3 used by the items below, so none of them collides
    // with it.
    InventoryGrid backpack{.columns = 6, .rows = 4, .next_instance_id = 5};
    backpack.items = {{.instance_id = 1, .item_id = "rifle", .quantity = 1, .loaded_ammo = 30},
                      {.instance_id = 2, .item_id = "ammo_556", .x = 4, .quantity = 30},
                      {.instance_id = 3, .item_id = "bandage", .x = 5, .quantity = 1}};
    return server_message::RaidJoined{.raid_id = "raid-7f3a9c",
                                      .layout = std::move(layout),
                                      .spawn_position = {20, 0.85F, 20},
                                      .spawn_yaw = 0.785F,
                                      .backpack = std::move(backpack),
                                      .extra_a = 1800,
                                      .extra_b = 90};
}

// Seconds one memcpy of `bytes` takes, averaged over enough copies to last about 20 ms.
double seconds_per_memcpy(const std::vector<std::uint8_t>& bytes) {
    // Allocated and zero-filled before the clock starts, so neither cost counts towards the
    // copies.
    std::vector<std::uint8_t> target(bytes.size());
    using Clock = std::chrono::steady_clock;
    std::int64_t copies = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    // Elapsed time starts at zero, so at least one batch runs and the division below has a count
    // of 1,000 or more. Reading the clock once per batch spreads its cost over 1,000 copies.
    while (elapsed < std::chrono::milliseconds(20)) {
        for (int i = 0; i < 1000; ++i) {
            std::memcpy(target.data(), bytes.data(), bytes.size());
            // The target is not read afterwards, so the compiler could drop the copies; exposing
            // its pointer and then clobbering memory makes each copy count as observed.
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
        copies += 1000;
        elapsed = Clock::now() - start;
    }
    // For example, 20 ms over 400,000 copies gives 50 ns per copy.
    return std::chrono::duration<double>(elapsed).count() / static_cast<double>(copies);
}

// Runs `work` once per iteration and reports the figures for a message of `bytes`.
template <class Work>
void measure(benchmark::State& state, const std::vector<std::uint8_t>& bytes, Work work) {
    using Clock = std::chrono::steady_clock;
    // A separate clock is kept because the ratio below needs the loop's duration as a number while
    // this function is still running.
    const auto start = Clock::now();
    for (auto _ : state) {
        work();
    }
    // Read straight after the loop, before the memcpy reference is taken, so those 20 ms stay out
    // of the message's own time.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto iterations = static_cast<double>(state.iterations());
    // This is the total over all iterations; the library divides it by the measured time to print
    // a rate.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["message_bytes"] = static_cast<double>(bytes.size());
    // With 2 us per message and 50 ns per memcpy this gives 40. The library may call a benchmark
    // several times while it looks for an iteration count, and each call takes the reference
    // afresh.
    state.counters["x_memcpy"] = seconds / iterations / seconds_per_memcpy(bytes);
}

// The first encoding only supplies the size. It is a temporary, but it lives until the call to
// measure returns, so the reference held there stays valid.
void encode(benchmark::State& state, const ServerMessage& message) {
    measure(state, encode_server_message(message), [&] {
        // The result is built and destroyed in each iteration, so both are part of the encode
        // time.
        auto encoded = encode_server_message(message);
        benchmark::DoNotOptimize(encoded.data());
    });
}

void decode(benchmark::State& state, const ServerMessage& message) {
    // Encoded once outside the timed loop. The decoder therefore sees only what this encoder
    // writes, and the figure says nothing about the cost of rejecting malformed input.
    const auto bytes = encode_server_message(message);
    measure(state, bytes, [&] {
        // Destroying the decoded message, with its lists and strings, falls inside the timed
        // iteration too.
        auto decoded = decode_server_message(bytes);
        benchmark::DoNotOptimize(decoded);
    });
}

void BM_EncodeSnapshot100Zombies(benchmark::State& state) {
    // The message is a temporary that lasts until encode returns, which covers the whole timed
    // loop although encode holds it by reference.
    encode(state, snapshot_message());
}
void BM_DecodeSnapshot100Zombies(benchmark::State& state) {
    decode(state, snapshot_message());
}
void BM_EncodeRaidJoined1000Boxes(benchmark::State& state) {
    encode(state, raid_joined_message());
}
void BM_DecodeRaidJoined1000Boxes(benchmark::State& state) {
    decode(state, raid_joined_message());
}

}  // namespace

// Real time, as the memcpy reference and the ratio are timed on the wall clock.
BENCHMARK(BM_EncodeSnapshot100Zombies)->UseRealTime();
BENCHMARK(BM_DecodeSnapshot100Zombies)->UseRealTime();
BENCHMARK(BM_EncodeRaidJoined1000Boxes)->UseRealTime();
BENCHMARK(BM_DecodeRaidJoined1000Boxes)->UseRealTime();

BENCHMARK_MAIN();
