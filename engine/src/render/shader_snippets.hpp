// Internal: GLSL functions that more than one shader uses, and the filmic curve written out
// from the constants the CPU curve uses, so the two cannot drift apart.
#pragma once

#include <string>

namespace engine::render::shaders {

// vec3 to_srgb(vec3 c): linear light to sRGB-encoded values.
extern const char* const to_srgb;

// vec3 filmic(vec3 x): the tone curve of filmic.hpp, clamped to [0, 1].
std::string filmic();

// A float as a GLSL literal of the same value: "3.0" rather than the integer "3".
std::string glsl_float(float value);

}  // namespace engine::render::shaders
