#include "shader_snippets.hpp"

#include <charconv>

#include "filmic.hpp"

namespace engine::render::shaders {

// The curved part, 1.055 c^(1/2.4) - 0.055, as a sum of c's square, fourth and eighth roots
// (fitted for the smallest largest error over 0.0031308 to 1): within 0.00005, a fiftieth of
// an 8-bit step, and square roots are far cheaper than a power on a software rasteriser.
const char* const to_srgb = R"(
vec3 to_srgb(vec3 c) {
    vec3 r2 = sqrt(max(c, 0.0));
    vec3 r4 = sqrt(r2);
    vec3 r8 = sqrt(r4);
    vec3 curve = 0.64236002 * r2 + 0.71211778 * r4 - 0.33687317 * r8 - 0.01756161 * c;
    return mix(c * 12.92, curve, step(0.0031308, c));
}
)";

std::string filmic() {
    return "vec3 filmic(vec3 x) {\n    return clamp((x * (" + glsl_float(filmic::a) + " * x + " +
           glsl_float(filmic::b) + ")) / (x * (" + glsl_float(filmic::c) + " * x + " +
           glsl_float(filmic::d) + ") + " + glsl_float(filmic::e) + "), 0.0, 1.0);\n}\n";
}

std::string glsl_float(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    if (out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    }
    return out;
}

}  // namespace engine::render::shaders
