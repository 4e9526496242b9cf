// Internal: the directional shadow map: a depth texture rendered from the light when what it
// shows changed, sampled by the scene shader with hardware depth comparison. Only faces turned
// toward the light are drawn into it: for closed meshes the map is the same, at half the cost,
// and a single-sided surface casts a shadow from its visible side only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "gl.hpp"
#include "instances.hpp"
#include "scene_plan.hpp"
#include "shadow_fit.hpp"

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
    // Renders the casters' depth from the light, only within `outline` when given; leaves the
    // default framebuffer bound. `geometry` changes whenever a mesh's vertices may have
    // changed. When nothing differs from the map drawn last (the light's frame, the outline,
    // the geometry, every caster and where it stands), that map still holds and nothing is
    // drawn: a still camera in a still scene costs no shadow pass.
    void render(const glm::mat4& view_projection, const std::optional<ShadowOutline>& outline,
                std::uint64_t geometry, std::span<const Instance> instances,
                std::span<const Caster> casters);
    [[nodiscard]] GLuint texture() const { return depth_.id(); }

private:
    std::uint32_t resolution_;
    gl::Framebuffer framebuffer_;
    gl::Texture depth_;
    gl::Program program_;
    GLint view_projection_ = -1;
    GLint outline_ = -1;
    InstanceBuffer instances_;
    // What the map holds.
    bool drawn_ = false;
    glm::mat4 drawn_view_projection_{1.0f};
    std::array<glm::vec3, ShadowOutline::max_edges> drawn_outline_{};
    std::uint64_t drawn_geometry_ = 0;
    std::vector<Instance> drawn_instances_;
    std::vector<Caster> drawn_casters_;
};

}  // namespace engine::render
