// Internal: the GLSL of the 3D passes. The scene program is built in variants by prepending
// defines: SHADOWS (light 0 is tested against the shadow map), FOG (the camera's distance
// fog) and UNLIT (the base colour as it is, without lights).
#pragma once

namespace engine::render::shaders {

extern const char* const scene_vertex;
extern const char* const scene_fragment;
extern const char* const shadow_vertex;
extern const char* const shadow_fragment;

}  // namespace engine::render::shaders
