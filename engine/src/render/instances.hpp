// Internal: what instanced draws read per instance: the model matrix and the normal matrix,
// streamed each pass into one vertex buffer and read as attributes that advance once per
// instance, so meshes sharing a mesh and a material go out in one draw call.
#pragma once

#include <cstdint>
#include <span>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "gl.hpp"

namespace engine::render {

struct Instance {
    glm::mat4 model{1.0f};
    glm::mat3 normal{1.0f};
};

// The shaders' attribute locations: the model matrix's four columns from 3, the normal
// matrix's three from 7, after the mesh's position, normal and texture coordinate.
inline constexpr GLuint instance_model_location = 3;
inline constexpr GLuint instance_normal_location = 7;

// With a mesh's vertex array bound: turns its instance attributes on, once per instance.
void enable_instance_attributes();

class InstanceBuffer {
public:
    // Replaces the buffer's contents; leaves the buffer bound to GL_ARRAY_BUFFER.
    void upload(std::span<const Instance> instances);
    // With a mesh's vertex array bound: its instance attributes read from instance `first` on.
    void bind_from(std::uint32_t first) const;

private:
    gl::Buffer buffer_;
};

}  // namespace engine::render
