// Exposure and tone map: how light in physical units becomes a display colour. The scene is
// shaded in linear light with every light multiplied by the fixed exposure; a filmic curve
// then maps each channel into display light, which is sRGB-encoded for the window.
#pragma once

#include <glm/vec3.hpp>

namespace engine::render {

// The fixed camera exposure as an exposure value at ISO 100: a bright overcast day.
inline constexpr float exposure_ev100 = 9.7f;

// 1 / (1.2 · 2^EV100), about 0.001: a 9000 lux sun becomes an irradiance of about 9 in the
// shader's units, and an ambient brightness of 600 about 0.6.
float exposure();

// The filmic curve per channel: exposed scene light, any value
// >= 0, to linear display light in [0, 1]. The tone-map shader uses the same curve.
glm::vec3 tone_map(glm::vec3 scene);

// The exposed scene light that tone_map turns into the given linear display light (each
// channel clamped to [0, 1] first). The background and the fog are drawn with it, so a clear
// colour or fog colour appears on screen exactly as given.
glm::vec3 inverse_tone_map(glm::vec3 display);

}  // namespace engine::render
