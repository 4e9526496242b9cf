// Internal: the directional shadow map: a depth texture rendered from the light once per
// frame, sampled by the scene shader with hardware depth comparison. Only faces turned toward
// the light are drawn into it: for closed meshes the map is the same, at half the cost, and a
// single-sided surface casts a shadow from its visible side only.
#pragma once

#include <cstdint>
#include <span>

#include <glm/mat4x4.hpp>

#include "gl.hpp"
#include "instances.hpp"
#include "scene_plan.hpp"

namespace engine::render {

class ShadowMap {
public:
    explicit ShadowMap(std::uint32_t resolution);

    // One instanced draw: `instances.count` copies of a mesh, placed by the instances from
    // `instances.first` on.
    struct Caster {
        GLuint vertex_array = 0;
        GLsizei index_count = 0;
        bool mirrored = false;
        Batch instances;
    };
    // Renders the casters' depth from the light; leaves the default framebuffer bound.
    void render(const glm::mat4& view_projection, std::span<const Instance> instances,
                std::span<const Caster> casters);
    [[nodiscard]] GLuint texture() const { return depth_.id(); }

private:
    std::uint32_t resolution_;
    gl::Framebuffer framebuffer_;
    gl::Texture depth_;
    gl::Program program_;
    GLint view_projection_ = -1;
    InstanceBuffer instances_;
};

}  // namespace engine::render
