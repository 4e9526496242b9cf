/*
 * Holds the GLSL text of two programs: one shades the scene, the other fills the shadow map with
 * depth. The text is incomplete by itself: LIGHT_COUNT, and under DISPLAY also to_srgb and filmic,
 * must be prepended before compiling. LIGHT_COUNT may be at most 4, the size of the light arrays.
 * Both scene stages need the same SHADOWS setting, since v_shadow passes between them. Light 0
 * alone is dimmed by the shadow map, so the light that the map was rendered for must come first.
 * Both vertex shaders take the model matrix from location 3, so the same instance data can feed
 * both.
 */
#include "scene_shaders.hpp"

namespace engine::render::shaders {

// A matrix attribute takes one location per column, so a_model fills 3 to 6 and a_normal_matrix 7
// to 9; the vertex setup must match. The normal goes out unnormalised because the fragment shader
// normalises it after interpolation. Only the shadow offset needs unit length here, as it is
// measured in metres, and the 1e-30 floor turns a zero normal into a zero offset instead of NaN.
// v_shadow drops w without dividing by it, so u_shadow_matrix must be affine, as it is with an
// orthographic light projection.
const char* const scene_vertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in mat4 a_model;          // per instance
layout(location = 7) in mat3 a_normal_matrix;  // per instance
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
#ifdef SHADOWS
uniform mat4 u_shadow_matrix;        // world to shadow-map texture coordinates and depth
uniform vec3 u_shadow_depth_offset;  // toward the light, metres
uniform float u_shadow_normal_offset;  // along the surface normal, metres
out vec3 v_shadow;
#endif
void main() {
    vec4 world = a_model * vec4(a_position, 1.0);
    vec3 n = a_normal_matrix * a_normal;
    v_world = world.xyz;
    v_normal = n;
    v_uv = a_uv;
#ifdef SHADOWS
    // Looking the shadow up slightly off the surface keeps it from shadowing itself.
    vec3 unit_n = n * inversesqrt(max(dot(n, n), 1e-30));
    vec3 lookup = world.xyz + unit_n * u_shadow_normal_offset + u_shadow_depth_offset;
    v_shadow = (u_shadow_matrix * vec4(lookup, 1.0)).xyz;
#endif
    gl_Position = u_view_projection * world;
}
)";

// Lit: a Lambert diffuse and a GGX specular lobe with a height-correlated Smith visibility
// term and Schlick's Fresnel, per directional light; the ambient light adds the diffuse
// colour plus an analytic approximation of the pre-integrated specular response.
const char* const scene_fragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_base_color;
uniform sampler2D u_base_texture;
uniform vec3 u_camera_position;
#ifndef UNLIT
uniform vec3 u_emissive;
uniform vec3 u_surface;  // perceptual roughness, metallic, dielectric reflectance
uniform vec3 u_ambient;
#endif
uniform vec3 u_light_direction[4];  // toward each light
uniform vec3 u_light_radiance[4];
#ifdef FOG
uniform vec4 u_fog_color;
uniform float u_fog_density;
#endif
#ifdef FOG_GLOW
uniform vec4 u_fog_scatter;
uniform float u_fog_scatter_exponent;
#endif
#ifdef SHADOWS
in vec3 v_shadow;
uniform sampler2DShadow u_shadow_map;
uniform float u_shadow_texel;  // one texel in texture coordinates
uniform vec3 u_shadow_eye;     // the camera the map follows
uniform vec2 u_shadow_fade;    // distance where fading starts, 1 / fade length
#endif
out vec4 frag;

const float PI = 3.14159265;

#ifdef SHADOWS
float shadow_visibility() {
    // Four bilinear comparisons half a texel apart: a smooth 3 x 3 texel filter.
    float h = 0.5 * u_shadow_texel;
    float s = texture(u_shadow_map, vec3(v_shadow.xy + vec2(-h, -h), v_shadow.z));
    s += texture(u_shadow_map, vec3(v_shadow.xy + vec2(h, -h), v_shadow.z));
    s += texture(u_shadow_map, vec3(v_shadow.xy + vec2(-h, h), v_shadow.z));
    s += texture(u_shadow_map, vec3(v_shadow.xy + vec2(h, h), v_shadow.z));
    float fade = clamp((distance(v_world, u_shadow_eye) - u_shadow_fade.x) * u_shadow_fade.y,
                       0.0, 1.0);
    return mix(0.25 * s, 1.0, fade);
}
#endif

#ifndef UNLIT
vec3 environment_brdf(vec3 f0, float perceptual_roughness, float nv) {
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = perceptual_roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
    vec2 ab = vec2(-1.04, 1.04) * a004 + r.zw;
    return f0 * ab.x + ab.y;
}
#endif

void main() {
    vec4 base = u_base_color * texture(u_base_texture, v_uv);
    vec3 to_eye = u_camera_position - v_world;
    float eye_distance = length(to_eye);
    vec3 v = to_eye / max(eye_distance, 1e-6);
#ifdef UNLIT
    vec3 color = base.rgb;
#else
    vec3 n = v_normal * inversesqrt(max(dot(v_normal, v_normal), 1e-30));
    float perceptual = u_surface.x;
    float metallic = u_surface.y;
    float alpha = perceptual * perceptual;
    float a2 = alpha * alpha;
    vec3 diffuse_color = base.rgb * (1.0 - metallic);
    vec3 f0 = mix(vec3(u_surface.z), base.rgb, metallic);
    float nv = clamp(dot(n, v), 1e-4, 1.0);
#ifdef SHADOWS
    float shadow = shadow_visibility();
#endif
    vec3 color = vec3(0.0);
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        vec3 l = u_light_direction[i];
        float nl = clamp(dot(n, l), 0.0, 1.0);
        vec3 h = normalize(l + v);
        float nh = clamp(dot(n, h), 0.0, 1.0);
        float lh = clamp(dot(l, h), 0.0, 1.0);
        float d = nh * nh * (a2 - 1.0) + 1.0;
        float distribution = a2 / (PI * d * d);
        float visibility = 0.5 / (nl * sqrt(nv * nv * (1.0 - a2) + a2) +
                                  nv * sqrt(nl * nl * (1.0 - a2) + a2));
        float q = 1.0 - lh;
        float q2 = q * q;
        vec3 fresnel = f0 + (1.0 - f0) * (q2 * q2 * q);
        vec3 radiance = u_light_radiance[i] * nl;
#ifdef SHADOWS
        radiance *= i == 0 ? shadow : 1.0;
#endif
        color += (diffuse_color / PI + distribution * visibility * fresnel) * radiance;
    }
    color += (diffuse_color + environment_brdf(f0, perceptual, nv)) * u_ambient;
    color += u_emissive;
#endif
#ifdef FOG
    vec3 fog = u_fog_color.rgb;
#ifdef FOG_GLOW
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        float toward = max(dot(-v, u_light_direction[i]), 0.0);
        fog += u_fog_scatter.rgb * u_light_radiance[i] * pow(toward, u_fog_scatter_exponent);
    }
#endif
    float x = u_fog_density * eye_distance;
    float fogged = (1.0 - exp(-x * x)) * u_fog_color.a;
    color = mix(color, fog, fogged);
#endif
    // Keeps stray values from poisoning the half-float frame.
    color = clamp(color, 0.0, 60000.0);
#ifdef DISPLAY
    // Only opaque surfaces are drawn straight to the display.
    frag = vec4(to_srgb(filmic(color)), 1.0);
#else
    frag = vec4(color, base.a);
#endif
}
)";

// Each outline entry (x, y, z) yields the distance x * px + y * py + z * w, and the side where
// that is negative gets cut away. For example, with w = 1 the entry (1, 0, 1) keeps px >= -1: a
// vertex at px = -1.5 gets -0.5 and lies outside. All eight distances are written every time, so
// an outline with fewer edges must fill the rest with entries that never turn negative, such as
// (0, 0, 1), which gives w. A distance clips only while its GL_CLIP_DISTANCE is enabled.
const char* const shadow_vertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 3) in mat4 a_model;  // per instance
uniform mat4 u_view_projection;
// The part of the map that receivers read, as half-planes in clip space: nothing is
// rasterised outside it.
uniform vec3 u_outline[8];
out float gl_ClipDistance[8];
void main() {
    gl_Position = u_view_projection * (a_model * vec4(a_position, 1.0));
    for (int i = 0; i < 8; ++i) {
        gl_ClipDistance[i] = dot(u_outline[i], vec3(gl_Position.xy, gl_Position.w));
    }
}
)";

// The body is empty because the depth that the map stores comes from gl_Position through the fixed
// depth write, and no colour is needed. Nothing is discarded and no texture is read, so a caster
// throws the shadow of its whole triangles, whatever its alpha.
const char* const shadow_fragment = R"(
void main() {}
)";

}  // namespace engine::render::shaders
