/*
 * Turns the overlay's quad list into one vertex array split into runs that share state, and draws
 * a run per call. The constructor fixes the vertex layout once. OverlayPass::draw then rebuilds
 * the vertices and batches in list order, so later quads blend over earlier ones, and uploads them
 * before drawing. The fragment shader rounds corners by distance and applies the texture according
 * to the batch's mode.
 */
#include <cmath>
#include <optional>
#include <string>

#include "engine/draw/overlay.hpp"
#include "gpu_renderer.hpp"
#include "shader_snippets.hpp"

namespace engine::render {

namespace {

// Positions are logical pixels with y pointing down, so y is negated for clip space. With a
// logical size of 800 x 600, (0, 0) becomes ndc (-1, -1) and lands at (-1, 1), the top left.
const char* overlay_vertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec3 a_shape;
uniform vec2 u_logical_size;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_local;
flat out vec3 v_shape;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_local = a_local;
    v_shape = a_shape;
    vec2 ndc = a_position / u_logical_size * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";

// The frame already holds sRGB-encoded values, so colours arrive encoded and blend as such.
const char* overlay_fragment = R"(
in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
flat in vec3 v_shape;  // half width, half height, corner radius (logical pixels)
uniform int u_mode;    // 0 solid, 1 coverage texture, 2 colour texture
uniform sampler2D u_texture;
uniform float u_scale; // physical pixels per logical pixel
out vec4 frag;
void main() {
    vec4 color = v_color;
    float radius = v_shape.z;
    if (radius > 0.0) {
        vec2 q = abs(v_local) - v_shape.xy + radius;
        float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
        color.a *= clamp(0.5 - distance * u_scale, 0.0, 1.0);
    }
    if (u_mode == 1) {
        color.a *= texture(u_texture, v_uv).r;
    } else if (u_mode == 2) {
        vec4 t = texture(u_texture, v_uv);
        color *= vec4(to_srgb(t.rgb), t.a);
    }
    frag = color;
}
)";

// color and shape are equal on all six vertices of a quad. local is the offset from the quad's
// centre, interpolated so that the fragment shader can measure its distance to the rounded edge.
struct Vertex {
    glm::vec2 position;
    glm::vec2 uv;
    glm::vec4 color;
    glm::vec2 local;
    glm::vec3 shape;
};

// A run of consecutive vertices with the same texture, mode and clip. first and count are in
// vertices, and texture 0 goes with mode 0, a solid fill.
struct Batch {
    GLint first = 0;
    GLsizei count = 0;
    GLuint texture = 0;
    int mode = 0;
    std::optional<draw::Rect> clip;
};

}  // namespace

struct OverlayPass::State {
    // The uniform locations below are initialised from this program, so it must stay declared
    // before them. The to_srgb snippet goes in front because the fragment shader calls it.
    gl::Program program = gl::make_program("overlay", overlay_vertex,
                                           std::string(shaders::to_srgb) + overlay_fragment);
    GLint logical_size = glGetUniformLocation(program.id(), "u_logical_size");
    GLint scale = glGetUniformLocation(program.id(), "u_scale");
    GLint mode = glGetUniformLocation(program.id(), "u_mode");
    gl::VertexArray vao = gl::make_vertex_array();
    gl::Buffer vbo = gl::make_buffer();
    std::vector<Vertex> vertices;
    std::vector<Batch> batches;
};

OverlayPass::OverlayPass() : state_(std::make_unique<State>()) {
    glUseProgram(state_->program.id());
    // The sampler's unit is stored in the program, so setting it once is enough; draw binds its
    // textures to unit 0.
    glUniform1i(glGetUniformLocation(state_->program.id(), "u_texture"), 0);
    glBindVertexArray(state_->vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, state_->vbo.id());
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    // The pointer call records the buffer bound at that moment in the vertex array, so draw can
    // refill the same buffer without describing the layout again.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          gl::buffer_offset(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          gl::buffer_offset(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          gl::buffer_offset(offsetof(Vertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                          gl::buffer_offset(offsetof(Vertex, local)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride,
                          gl::buffer_offset(offsetof(Vertex, shape)));
    glBindVertexArray(0);
}

// Defined here because unique_ptr needs the complete State to destroy it.
OverlayPass::~OverlayPass() = default;

void OverlayPass::draw(ecs::World& world, glm::ivec2 physical_size, glm::vec2 logical_size,
                       TextureCache& textures) {
    const auto& list = world.required_resource<draw::OverlayDrawList>();
    // Both the vertex shader and the scale below divide by the logical size, so an empty one must
    // not get past here.
    if (list.quads.empty() || logical_size.x <= 0.0f || logical_size.y <= 0.0f) {
        return;
    }
    const auto& images = world.required_resource<draw::Assets<draw::Image>>();
    State& s = *state_;
    s.vertices.clear();
    s.batches.clear();
    for (const draw::OverlayQuad& quad : list.quads) {
        GLuint texture = 0;
        int mode = 0;
        if (quad.texture) {
            texture = textures.get(images, *quad.texture);
            // Skipping here also guards the lookup below: a dead handle gives texture 0, so it
            // never reaches the image dereference.
            if (texture == 0) {
                continue;
            }
            const draw::Image* image = images.get(*quad.texture);
            mode = image->format == draw::ImageFormat::R8 ? 1 : 2;
        }
        // Comparing with the last batch alone keeps the drawing order. Quads with textures A, B, A
        // make three batches, since merging the two A quads would move one across B.
        if (s.batches.empty() || s.batches.back().texture != texture ||
            s.batches.back().mode != mode || s.batches.back().clip != quad.clip) {
            s.batches.push_back(
                Batch{static_cast<GLint>(s.vertices.size()), 0, texture, mode, quad.clip});
        }
        const glm::vec2 centre = (quad.rect.min + quad.rect.max) * 0.5f;
        const glm::vec2 half = quad.rect.size() * 0.5f;
        // The radius is capped at half the shorter side: a 40 x 20 quad asking for 30 gets 10. In
        // the shader, at scale 1, the middle of its right edge then has distance 0 and alpha
        // factor 0.5, while its corner has distance of about 4.1 and factor 0.
        const glm::vec3 shape{half, std::min(quad.corner_radius, std::min(half.x, half.y))};
        const glm::vec4 color = quad.color.to_srgb();
        const glm::vec2 corners[4] = {quad.rect.min,
                                      {quad.rect.max.x, quad.rect.min.y},
                                      quad.rect.max,
                                      {quad.rect.min.x, quad.rect.max.y}};
        const glm::vec2 uvs[4] = {quad.uv.min,
                                  {quad.uv.max.x, quad.uv.min.y},
                                  quad.uv.max,
                                  {quad.uv.min.x, quad.uv.max.y}};
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        for (int i : {0, 1, 2, 0, 2, 3}) {
            s.vertices.push_back(Vertex{corners[i], uvs[i], color, corners[i] - centre, shape});
        }
        s.batches.back().count += 6;
    }
    // Every quad may have been skipped for want of a texture.
    if (s.vertices.empty()) {
        return;
    }

    glViewport(0, 0, physical_size.x, physical_size.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha uses GL_ONE for the source so that coverage adds up: 0.5 over an opaque 1.0 gives 0.5
    // + 0.5 = 1.0, where GL_SRC_ALPHA would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(s.program.id());
    // Physical pixels per logical pixel, taken from the widths and used for both axes.
    const float scale = static_cast<float>(physical_size.x) / logical_size.x;
    glUniform2f(s.logical_size, logical_size.x, logical_size.y);
    glUniform1f(s.scale, scale);
    glBindVertexArray(s.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.vertices.size() * sizeof(Vertex)),
                 s.vertices.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    for (const Batch& b : s.batches) {
        if (b.clip) {
            // The clip is cut to the overlay's area first. A batch left with no area is skipped,
            // which also keeps negative sizes from glScissor.
            const glm::vec2 min = glm::max(b.clip->min, glm::vec2(0.0f)) * scale;
            const glm::vec2 max = glm::min(b.clip->max, logical_size) * scale;
            if (max.x <= min.x || max.y <= min.y) {
                continue;
            }
            glEnable(GL_SCISSOR_TEST);
            // glScissor counts y from the bottom, so the clip's lower edge gives the origin. At
            // physical height 600 and scale 2, a clip from y = 10 to 50 spans 20 to 100, giving
            // origin 500 and height 80.
            glScissor(static_cast<GLint>(std::floor(min.x)),
                      static_cast<GLint>(std::floor(static_cast<float>(physical_size.y) - max.y)),
                      static_cast<GLsizei>(std::ceil(max.x - min.x)),
                      static_cast<GLsizei>(std::ceil(max.y - min.y)));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glUniform1i(s.mode, b.mode);
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
    // A scissor left on would also limit later clears and draws.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

}  // namespace engine::render
