// A raid-sized map for benchmarks: solid boxes of assorted sizes scattered on the raid ground.
#pragma once

#include <cstdint>
#include <random>

#include "harrowfen/map_layout.hpp"

namespace bench {

// `count` boxes over a square of `size` metres, drawn from `seed`; with `ramps`, every fifth box
// is a slab tilted by 5 to 35 degrees like a ramp.
inline harrowfen_shared::MapLayout generated_map(int count, float size, std::uint32_t seed,
                                                 bool ramps) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> place(0.0f, size);
    std::uniform_real_distribution<float> extent(0.5f, 6.0f);
    std::uniform_real_distribution<float> tall(0.3f, 8.0f);
    std::uniform_real_distribution<float> tilt(5.0f, 35.0f);
    harrowfen_shared::MapLayout layout{.kind = harrowfen_shared::MapKind::Raid, .size = size};
    for (int i = 0; i < count; ++i) {
        const bool ramp = ramps && i % 5 == 0;
        layout.boxes.push_back({.kind = harrowfen_shared::MapBoxKind::Kind3,
                                .x = place(rng),
                                .z = place(rng),
                                .base_y = ramp ? 0.5f : 0.0f,
                                .size_x = extent(rng),
                                .size_z = extent(rng),
                                .height = ramp ? 0.5f : tall(rng),
                                .angle_degrees = ramp ? tilt(rng) : 0.0f});
    }
    return layout;
}

}  // namespace bench
