// The filmic tone map from scene light to display, and its inverse. Colours that are meant to
// be seen as given (the background, which the fog fades into) are placed in the scene through
// the inverse, so the picture shows them exactly.
#pragma once

#include <glm/vec3.hpp>

namespace engine::render {

// Linear scene light to linear display light, per channel, clamped to [0, 1].
glm::vec3 tone_map(glm::vec3 scene);
// The scene light that tone_map turns into the given linear display light (in [0, 1)).
glm::vec3 inverse_tone_map(glm::vec3 display);

}  // namespace engine::render
