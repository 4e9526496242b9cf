// Finite-value tests (header only, needs nothing but GLM): the renderer, the collision world and
// the game refuse or replace values that are NaN or infinite.
#pragma once

#include <cmath>
#include <initializer_list>

#include <glm/fwd.hpp>

namespace engine::scene {

template <glm::length_t N, class T, glm::qualifier Q>
[[nodiscard]] bool finite(const glm::vec<N, T, Q>& v) {
    for (glm::length_t i = 0; i < N; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

// For loose fields, such as a record read from outside.
[[nodiscard]] inline bool finite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

[[nodiscard]] inline float finite_or(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

}  // namespace engine::scene
