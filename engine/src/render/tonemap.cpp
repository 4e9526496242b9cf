#include "engine/render/tonemap.hpp"

#include <algorithm>
#include <cmath>

#include "filmic.hpp"

namespace engine::render {

namespace {

using filmic::a;
using filmic::b;
using filmic::c;
using filmic::d;
using filmic::e;

float curve(float x) {
    x = std::max(x, 0.0f);
    return std::clamp((x * (a * x + b)) / (x * (c * x + d) + e), 0.0f, 1.0f);
}

// Solves y (c x² + d x + e) = a x² + b x for the root x >= 0. The leading coefficient is
// negative for every y <= 1 (the curve only reaches a / c > 1 at infinity), so exactly one
// root is not negative.
float inverse_curve(float y) {
    if (!(y > 0.0f)) {
        return 0.0f;
    }
    y = std::min(y, 1.0f);
    const double qa = static_cast<double>(c * y - a);
    const double qb = static_cast<double>(d * y - b);
    const double qc = static_cast<double>(e * y);
    const double root = (-qb - std::sqrt(qb * qb - 4.0 * qa * qc)) / (2.0 * qa);
    return static_cast<float>(std::max(root, 0.0));
}

}  // namespace

float exposure() {
    return 1.0f / (1.2f * std::exp2(exposure_ev100));
}

glm::vec3 tone_map(glm::vec3 scene) {
    return {curve(scene.r), curve(scene.g), curve(scene.b)};
}

glm::vec3 inverse_tone_map(glm::vec3 display) {
    return {inverse_curve(display.r), inverse_curve(display.g), inverse_curve(display.b)};
}

}  // namespace engine::render
