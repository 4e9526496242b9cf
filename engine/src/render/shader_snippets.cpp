#include "shader_snippets.hpp"

#include <charconv>

#include "filmic.hpp"

namespace engine::render::shaders {

const char* const to_srgb = R"(
vec3 to_srgb(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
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
