/*
 * Draws shadow casters into a depth texture, and keeps the previous result when nothing it
 * compares has changed. The constructor sets up the texture, a depth-only framebuffer and the
 * program. ShadowMap::render checks its arguments bit by bit against copies kept from the last
 * drawn map; on a difference it replaces the copies, clears the map and draws all casters again.
 * Casters name ranges in one shared instance list, which is uploaded once before the draws.
 */
#include "renderer_shadows.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "scene_shaders.hpp"

namespace engine::render {

ShadowMap::ShadowMap(std::uint32_t resolution)
    : resolution_(resolution),
      framebuffer_(gl::make_framebuffer()),
      depth_(gl::make_texture()),
      program_(gl::make_program("shadow", shaders::shadow_vertex, shaders::shadow_fragment)) {
    view_projection_ = glGetUniformLocation(program_.id(), "u_view_projection");
    outline_ = glGetUniformLocation(program_.id(), "u_outline");
    const auto size = static_cast<GLsizei>(resolution_);
    glBindTexture(GL_TEXTURE_2D, depth_.id());
    // 16 bits resolve millimetres over the map's depth range, far below the depth bias, and
    // halve the memory the software rasteriser moves compared with 24.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
    // Linear filtering with comparison gives a 2 x 2 percentage-closer filter per lookup.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A lookup compares its reference depth with the stored one and yields 1 where the reference
    // is less or equal, meaning nothing nearer was drawn there.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // Outside the map nothing is in shadow.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    // Depth 1.0 is the farthest value, so the less-or-equal comparison passes on the border.
    const GLfloat border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_.id(), 0);
    // There is no colour attachment, so colour drawing and reading are turned off.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

namespace {

// Bitwise, so a value that is not a number still compares equal to itself.
bool same_bits(float a, float b) {
    // 0.0 and -0.0 count as different here, which costs no more than a needless redraw.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

template <glm::length_t L, glm::qualifier Q>
bool same_bits(const glm::vec<L, float, Q>& a, const glm::vec<L, float, Q>& b) {
    for (glm::length_t i = 0; i < L; ++i) {
        if (!same_bits(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Compares column by column through the vector overload.
template <glm::length_t C, glm::length_t R, glm::qualifier Q>
bool same_bits(const glm::mat<C, R, float, Q>& a, const glm::mat<C, R, float, Q>& b) {
    for (glm::length_t i = 0; i < C; ++i) {
        if (!same_bits(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

template <class T, class Same>
bool all_same(std::span<const T> a, std::span<const T> b, Same same) {
    // Passing both ends makes spans of different length unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

}  // namespace

// Casters are compared by vertex array, index count, winding and instance range, not by vertex
// contents. A mesh changed behind the same vertex array is therefore noticed through `geometry`,
// which must differ whenever that happens. Skipping the redraw leaves the GL state untouched; a
// redraw ends with framebuffer 0 bound and the viewport at the map's size.
void ShadowMap::render(const glm::mat4& view_projection,
                       const std::optional<ShadowOutline>& outline, std::uint64_t geometry,
                       std::span<const Instance> instances, std::span<const Caster> casters) {
    // Unused edges keep everything.
    std::array<glm::vec3, ShadowOutline::max_edges> edges;
    // The fixed fill also lets the whole array be compared, since slots beyond the outline's count
    // hold the same value each time.
    edges.fill(glm::vec3(0.0f, 0.0f, 1.0f));
    if (outline) {
        // The count must not exceed max_edges, the size of the destination.
        std::copy_n(outline->edges.begin(), outline->count, edges.begin());
    }
    const auto same_vec3 = [](const glm::vec3& a, const glm::vec3& b) { return same_bits(a, b); };
    const auto same_caster = [](const Caster& a, const Caster& b) {
        return a.vertex_array == b.vertex_array && a.index_count == b.index_count &&
               a.mirrored == b.mirrored && a.instances.first == b.instances.first &&
               a.instances.count == b.instances.count;
    };
    const auto same_instance = [](const Instance& a, const Instance& b) {
        return same_bits(a.model, b.model) && same_bits(a.normal, b.normal);
    };
    // drawn_ covers the first call, when there is no earlier map to keep. The cheap tests come
    // before the walk over all instances.
    if (drawn_ && geometry == drawn_geometry_ &&
        same_bits(view_projection, drawn_view_projection_) &&
        all_same<glm::vec3>(edges, drawn_outline_, same_vec3) &&
        all_same<Caster>(casters, drawn_casters_, same_caster) &&
        all_same<Instance>(instances, drawn_instances_, same_instance)) {
        return;
    }
    drawn_ = true;
    drawn_view_projection_ = view_projection;
    drawn_outline_ = edges;
    drawn_geometry_ = geometry;
    drawn_instances_.assign(instances.begin(), instances.end());
    drawn_casters_.assign(casters.begin(), casters.end());
    const auto size = static_cast<GLsizei>(resolution_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
    glViewport(0, 0, size, size);
    gl::begin_opaque_depth_state();
    bool mirrored = false;
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(program_.id());
    glUniformMatrix4fv(view_projection_, 1, GL_FALSE, &view_projection[0][0]);
    glUniform3fv(outline_, static_cast<GLsizei>(edges.size()), &edges[0][0]);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // All the planes are enabled whatever the outline's count, which is why unused edges need
        // a value that clips nothing.
        glEnable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    }
    // Must precede the loop: the first upload creates the buffer that bind_from reads from.
    instances_.upload(instances);
    for (const Caster& caster : casters) {
        // A mirroring transform reverses triangle winding, so the front face is switched to match.
        // Tracking the current value avoids repeated calls: casters plain, mirrored, mirrored,
        // plain switch twice.
        if (caster.mirrored != mirrored) {
            mirrored = caster.mirrored;
            glFrontFace(mirrored ? GL_CW : GL_CCW);
        }
        glBindVertexArray(caster.vertex_array);
        // The offsets are stored in the bound vertex array, so this follows its binding and is
        // redone for each caster, even when two share a mesh.
        instances_.bind_from(caster.instances.first);
        glDrawElementsInstanced(GL_TRIANGLES, caster.index_count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(caster.instances.count));
    }
    glBindVertexArray(0);
    // Clip distances left enabled would give undefined clipping in programs that do not write
    // them.
    for (std::size_t i = 0; i < edges.size(); ++i) {
        glDisable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    }
    // The last caster may have been mirrored, so the default winding is restored.
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace engine::render
