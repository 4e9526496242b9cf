#include "engine/render/tonemap.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {
// A fitted filmic curve: y = x (a x + b) / (x (c x + d) + e). The GPU tone map pass uses the
// same constants.
constexpr float a = 2.51f;
constexpr float b = 0.03f;
constexpr float c = 2.43f;
constexpr float d = 0.59f;
constexpr float e = 0.14f;

float forward(float x) {
    x = std::max(x, 0.0f);
    return std::clamp(x * (a * x + b) / (x * (c * x + d) + e), 0.0f, 1.0f);
}

// Solves (c y - a) x^2 + (d y - b) x + e y = 0 for the non-negative root.
float inverse(float y) {
    y = std::clamp(y, 0.0f, 0.999f);
    const float qa = c * y - a;
    const float qb = d * y - b;
    const float qc = e * y;
    const float disc = std::max(qb * qb - 4.0f * qa * qc, 0.0f);
    return std::max((-qb - std::sqrt(disc)) / (2.0f * qa), 0.0f);
}
}  // namespace

glm::vec3 tone_map(glm::vec3 s) { return {forward(s.x), forward(s.y), forward(s.z)}; }

glm::vec3 inverse_tone_map(glm::vec3 v) { return {inverse(v.x), inverse(v.y), inverse(v.z)}; }

}  // namespace engine::render
