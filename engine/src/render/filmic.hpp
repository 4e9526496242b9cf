// Internal: the constants of the filmic tone curve y = x (a x + b) / (x (c x + d) + e), one set
// for the curve on the CPU (tonemap.cpp) and the one in the tone-map shader.
#pragma once

namespace engine::render::filmic {

inline constexpr float a = 2.51f;
inline constexpr float b = 0.03f;
inline constexpr float c = 2.43f;
inline constexpr float d = 0.59f;
inline constexpr float e = 0.14f;

}  // namespace engine::render::filmic
