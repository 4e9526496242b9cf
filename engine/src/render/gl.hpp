// Internal: move-only owners of OpenGL objects and shader compilation.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <epoxy/gl.h>

namespace engine::render::gl {

// A byte offset into the bound vertex buffer, in the pointer type GL's attribute calls take.
inline const void* buffer_offset(std::size_t bytes) {
    // GL's API defines this integer-to-pointer use; nothing is ever dereferenced.
    return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr)
}

// Owns one GL object name and deletes it with Delete when destroyed.
template <void (*Delete)(GLuint)>
class Object {
public:
    Object() = default;
    explicit Object(GLuint id) : id_(id) {}
    Object(Object&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
    Object& operator=(Object&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() { reset(); }

    void reset() {
        if (id_ != 0) {
            Delete(id_);
            id_ = 0;
        }
    }
    [[nodiscard]] GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

void delete_buffer(GLuint id);
void delete_vertex_array(GLuint id);
void delete_texture(GLuint id);
void delete_framebuffer(GLuint id);
void delete_renderbuffer(GLuint id);
void delete_program(GLuint id);

using Buffer = Object<delete_buffer>;
using VertexArray = Object<delete_vertex_array>;
using Texture = Object<delete_texture>;
using Framebuffer = Object<delete_framebuffer>;
using Renderbuffer = Object<delete_renderbuffer>;
using Program = Object<delete_program>;

Buffer make_buffer();
VertexArray make_vertex_array();
Texture make_texture();
Framebuffer make_framebuffer();
Renderbuffer make_renderbuffer();

// Compiles and links a program; a shader that does not compile is a programming error and
// stops the program with the driver's log.
Program make_program(const char* name, const std::string& vertex, const std::string& fragment);

// State for drawing closed, opaque meshes: depth tested (less) and written, no blending, back
// faces culled with counter-clockwise fronts.
void begin_opaque_depth_state();

// The GLSL header every shader starts with.
inline constexpr const char* glsl_version = "#version 330 core\n";

}  // namespace engine::render::gl
